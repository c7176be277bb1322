/*
 * Keeps named secrets in the desktop keyring through libsecret, on a worker thread so that Store,
 * Load and Erase do not block. Each request becomes a Job in a queue; the worker takes them in
 * order, starts the asynchronous libsecret call and runs its own GLib main context until the call
 * completes, times out or the store is destroyed. Answers go back through the poster. The first
 * job to run also settles whether a keyring answers, and that result is kept. `lock` guards the
 * queue, the state, the stop flag and the current cancellable.
 */
#include "engine/platform/CredentialStore.h"

#include <atomic>
#include <future>

#include <libsecret/secret.h>

#include "base/ManagedThread.h"
#include "base/ThreadMgr.h"

namespace {

std::atomic<CredentialStore*> shared{nullptr};

// Static, so the pointer stays valid for calls that outlast their job. The schema name takes part
// in matching: changing it, or the attribute name "key", would leave secrets already stored
// unfound.
const SecretSchema* Schema() {
  static const SecretSchema schema = {
      "org.boxparty.Credential",
      SECRET_SCHEMA_NONE,
      {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}

// The key is the only attribute. libsecret keeps the table and reads it after the call has
// returned (and after a time-out, when we no longer wait), so it owns copies of its text.
GHashTable* AttributesFor(const std::string& key) {
  // The table frees its keys and values with g_free, so both must be heap copies, the literal
  // "key" included.
  GHashTable* attributes = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  g_hash_table_insert(attributes, g_strdup("key"), g_strdup(key.c_str()));
  return attributes;
}

// Overwrites a secret before its memory is given back.
void Wipe(std::string& secret) {
  // Writing through a volatile pointer keeps the compiler from dropping the zeros as dead stores
  // just before the memory is released.
  volatile char* bytes = secret.data();
  for (size_t i = 0; i < secret.size(); ++i) bytes[i] = 0;
  secret.clear();
}

}  // namespace

// One queued request. Load answers through `loaded`, Store and Erase through `done`, and Probe
// through `probed`. The destructor wipes the secret however the job ends, also when it is dropped
// from the queue unrun.
struct CredentialStore::Job {
  enum class Kind { Probe, Store, Load, Erase } kind = Kind::Probe;
  std::string key;
  std::string secret;
  DoneCallback done;
  LoadCallback loaded;
  std::function<void()> probed;  // Probe() waits on it; runs on the worker
  ~Job() { Wipe(secret); }
};

// One asynchronous libsecret call. Shared between the worker and libsecret's completion,
// which may arrive after the worker gave up on it.
struct CredentialStore::Call {
  bool done = false;
  bool ok = false;
  std::optional<std::string> value;
  std::string error;
  GCancellable* cancellable = g_cancellable_new();
  // Runs when the last holder lets go, which after a time-out may be libsecret's completion. A
  // value that arrived too late to be handed on is wiped here.
  ~Call() {
    if (value) Wipe(*value);
    g_object_unref(cancellable);
  }
};

namespace {

using CallHolder = std::shared_ptr<CredentialStore::Call>;

}  // namespace

CredentialStore::CredentialStore(MainThreadPoster p, LogSink l)
    : CredentialStore(std::move(p), std::move(l), Options{}) {}

CredentialStore::CredentialStore(MainThreadPoster p, LogSink l, Options o)
    : poster(std::move(p)), log(std::move(l)), options(o) {
  // Made before the worker starts, because Run pushes it as its first step.
  context = g_main_context_new();
  worker = &ThreadMgr::instance().getThread([this] { Run(); });
  if (!worker->Start()) {
    // Out of threads: no keyring, so passwords are not remembered; nothing is queued.
    Report("credentials: cannot start the keyring worker; passwords will not be remembered");
    std::lock_guard<std::mutex> guard(lock);
    stopping = true;
  }
}

// The worker must have ended before the context is released and the members go. Jobs still queued
// are dropped; a call in progress is cancelled rather than waited out.
CredentialStore::~CredentialStore() {
  {
    std::lock_guard<std::mutex> guard(lock);
    stopping = true;
    // The pointer is good while `lock` is held: Await sets it back to null under the same lock
    // before the call can be released.
    if (currentCancellable != nullptr) g_cancellable_cancel(static_cast<GCancellable*>(currentCancellable));
  }
  // The worker may be asleep in either of two places: on `wake` between jobs, or inside the GLib
  // context during a call. Each needs its own wake-up.
  wake.notify_all();
  g_main_context_wakeup(static_cast<GMainContext*>(context));
  worker->Join();
  g_main_context_unref(static_cast<GMainContext*>(context));
  CredentialStore* self = this;
  shared.compare_exchange_strong(self, nullptr);
}

CredentialStore* CredentialStore::Shared() { return shared.load(); }

void CredentialStore::SetShared(CredentialStore* store) { shared.store(store); }

void CredentialStore::Report(const std::string& line) {
  if (log) log(line);
}

// Also false before the first probe has finished.
bool CredentialStore::Available() const {
  std::lock_guard<std::mutex> guard(lock);
  return state == State::Available;
}

// Blocks the caller, for at most probeTimeout plus one second: a 2 s limit waits up to 3 s. It
// queues behind earlier jobs, so false can also mean that no answer is known yet. Once the state
// is settled, a further probe only reports it.
bool CredentialStore::Probe() {
  // Shared with the job, so a worker that answers after the wait has ended still has a live
  // promise to set.
  auto answered = std::make_shared<std::promise<void>>();
  std::future<void> probed = answered->get_future();
  auto job = std::make_unique<Job>();
  job->kind = Job::Kind::Probe;
  job->probed = [answered] { answered->set_value(); };
  Submit(std::move(job));
  // The probe is bounded on the worker; the extra second covers a slow start of the thread.
  probed.wait_for(options.probeTimeout + std::chrono::seconds(1));
  return Available();
}

void CredentialStore::Store(const std::string& key, const std::string& secret, DoneCallback done) {
  auto job = std::make_unique<Job>();
  job->kind = Job::Kind::Store;
  job->key = key;
  job->secret = secret;
  job->done = std::move(done);
  Submit(std::move(job));
}

void CredentialStore::Load(const std::string& key, LoadCallback done) {
  auto job = std::make_unique<Job>();
  job->kind = Job::Kind::Load;
  job->key = key;
  job->loaded = std::move(done);
  Submit(std::move(job));
}

void CredentialStore::Erase(const std::string& key, DoneCallback done) {
  auto job = std::make_unique<Job>();
  job->kind = Job::Kind::Erase;
  job->key = key;
  job->done = std::move(done);
  Submit(std::move(job));
}

// Once `stopping` is set the job is destroyed here and its callback is never called.
void CredentialStore::Submit(std::unique_ptr<Job> job) {
  {
    std::lock_guard<std::mutex> guard(lock);
    if (stopping) return;
    jobs.push_back(std::move(job));
  }
  wake.notify_all();
}

void CredentialStore::Run() {
  auto* ctx = static_cast<GMainContext*>(context);
  // libsecret delivers its completions to the thread's default context: this one.
  g_main_context_push_thread_default(ctx);
  for (;;) {
    std::unique_ptr<Job> job;
    {
      std::unique_lock<std::mutex> guard(lock);
      // The predicate is tested before sleeping, so a job queued before the worker got here is not
      // missed.
      wake.wait(guard, [&] { return stopping || !jobs.empty(); });
      // Stopping comes before queued work, so jobs left over are not run.
      if (stopping) break;
      job = std::move(jobs.front());
      jobs.pop_front();
    }
    // Runs without the lock, which RunJob, RunProbe and Await take for themselves.
    RunJob(*job);
  }
  // Let go of what is still queued; their callbacks are never called.
  {
    std::lock_guard<std::mutex> guard(lock);
    jobs.clear();
  }
  g_main_context_pop_thread_default(ctx);
}

// Runs the context until the call completes, `limit` passes or the store stops. True means only
// that the completion ran; whether the operation worked is in call->ok. Completions run on this
// thread, inside the loop below, so the Call's fields need no lock.
bool CredentialStore::Await(const std::shared_ptr<Call>& call, std::chrono::milliseconds limit) {
  auto* ctx = static_cast<GMainContext*>(context);
  {
    // Checking `stopping` and publishing the cancellable under one lock leaves no gap: either the
    // destructor finds the call to cancel, or this returns before waiting.
    std::lock_guard<std::mutex> guard(lock);
    if (stopping) return false;
    currentCancellable = call->cancellable;
  }
  bool timedOut = false;
  GSource* timer = g_timeout_source_new(static_cast<guint>(limit.count()));
  // Lives on the stack, as does `timedOut`, so the timer source has to be destroyed before this
  // function returns.
  struct Timer {
    bool* timedOut;
    GCancellable* cancellable;
  } timerData{&timedOut, call->cancellable};
  g_source_set_callback(
      timer,
      [](gpointer data) -> gboolean {
        auto* t = static_cast<Timer*>(data);
        *t->timedOut = true;
        g_cancellable_cancel(t->cancellable);
        return G_SOURCE_REMOVE;
      },
      &timerData, nullptr);
  g_source_attach(timer, ctx);
  // Checked before each iteration. The iteration blocks until a source is ready, and the
  // destructor's wake-up ends that wait so that the flag is seen.
  auto isStopping = [&] {
    std::lock_guard<std::mutex> guard(lock);
    return stopping;
  };
  while (!call->done && !timedOut && !isStopping()) g_main_context_iteration(ctx, TRUE);
  g_source_destroy(timer);
  g_source_unref(timer);
  {
    std::lock_guard<std::mutex> guard(lock);
    currentCancellable = nullptr;
  }
  // A call that completes in the same iteration as the timer counts as finished and keeps its own
  // result. Otherwise its completion may still come while a later job runs the context; it then
  // writes to a Call its holder keeps alive.
  if (!call->done) {
    g_cancellable_cancel(call->cancellable);
    call->error = timedOut ? "the keyring did not answer in time" : "stopped";
    return false;
  }
  return true;
}

void CredentialStore::RunProbe() {
  // A lookup of a key nobody stores: it needs no unlock prompt, and it fails only when no
  // secret service answers.
  auto call = std::make_shared<Call>();
  GHashTable* attributes = AttributesFor("boxparty-probe");
  secret_password_lookupv(
      Schema(), attributes, call->cancellable,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<CallHolder> holder(static_cast<CallHolder*>(data));
        GError* error = nullptr;
        gchar* found = secret_password_lookup_finish(result, &error);
        (*holder)->ok = error == nullptr;
        if (error != nullptr) (*holder)->error = error->message;
        g_clear_error(&error);
        if (found != nullptr) secret_password_free(found);
        (*holder)->done = true;
      },
      new CallHolder(call));
  g_hash_table_unref(attributes);
  // Finding nothing is the expected answer and counts as available; only an error or no completion
  // in time does not.
  bool answered = Await(call, options.probeTimeout) && call->ok;

  std::string reason = call->error;
  {
    std::lock_guard<std::mutex> guard(lock);
    // A probe cut short by shutdown says nothing about the keyring, so the state stays unknown and
    // nothing is logged.
    if (stopping) return;
    state = answered ? State::Available : State::Unavailable;
  }
  if (!answered) {
    Report("credentials: no keyring answers (" + reason + "); passwords will not be remembered");
  }
}

// Settles the keyring's state if need be, runs the job's operation and waits for it, then posts
// the answer. Blocks the worker for up to callTimeout, plus probeTimeout on the first job.
void CredentialStore::RunJob(Job& job) {
  State now;
  {
    std::lock_guard<std::mutex> guard(lock);
    now = state;
  }
  if (now == State::Unknown) {
    RunProbe();
    std::lock_guard<std::mutex> guard(lock);
    now = state;
  }
  // A probe needs only the state settled above, so it never reaches the switch below.
  if (job.kind == Job::Kind::Probe) {
    if (job.probed) job.probed();
    return;
  }

  auto post = [&](std::function<void()> work) {
    if (poster) poster(std::move(work));
  };
  // Moves the callback out of the job, so it may be called once per job. A loaded secret travels
  // inside the posted closure, which wipes what is left of it after the callback.
  auto answer = [&](bool ok, std::optional<std::string> value) {
    if (job.kind == Job::Kind::Load) {
      if (job.loaded)
        post([done = std::move(job.loaded), value = std::move(value)]() mutable {
          done(std::move(value));
          if (value) Wipe(*value);
        });
    } else if (job.done) {
      post([done = std::move(job.done), ok] { done(ok); });
    }
  };
  // Without a keyring each request fails at once, with no new attempt and no time-out to sit
  // through.
  if (now != State::Available) return answer(false, std::nullopt);

  auto call = std::make_shared<Call>();
  GHashTable* attributes = AttributesFor(job.key);
  auto* holder = new CallHolder(call);
  switch (job.kind) {
    case Job::Kind::Store: {
      // The label is only for people looking through their keyring; lookups match the schema and
      // the key.
      std::string label = "Boxparty " + job.key;
      secret_password_storev(
          Schema(), attributes, SECRET_COLLECTION_DEFAULT, label.c_str(), job.secret.c_str(), call->cancellable,
          [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<CallHolder> h(static_cast<CallHolder*>(data));
            GError* error = nullptr;
            (*h)->ok = secret_password_store_finish(result, &error);
            if (error != nullptr) (*h)->error = error->message;
            g_clear_error(&error);
            (*h)->done = true;
          },
          holder);
      // The job's copy is wiped as soon as the call has started, not after the wait.
      Wipe(job.secret);
      break;
    }
    case Job::Kind::Load:
      secret_password_lookupv(
          Schema(), attributes, call->cancellable,
          [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<CallHolder> h(static_cast<CallHolder*>(data));
            GError* error = nullptr;
            gchar* found = secret_password_lookup_finish(result, &error);
            (*h)->ok = error == nullptr;
            if (error != nullptr) (*h)->error = error->message;
            g_clear_error(&error);
            // No match and no error is a success without a value, so the callback gets an empty
            // optional, just as it does on failure.
            if (found != nullptr) {
              (*h)->value = std::string(found);
              secret_password_free(found);
            }
            (*h)->done = true;
          },
          holder);
      break;
    case Job::Kind::Erase:
      secret_password_clearv(
          Schema(), attributes, call->cancellable,
          [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<CallHolder> h(static_cast<CallHolder*>(data));
            GError* error = nullptr;
            secret_password_clear_finish(result, &error);  // false without error: nothing kept
            (*h)->ok = error == nullptr;
            if (error != nullptr) (*h)->error = error->message;
            g_clear_error(&error);
            (*h)->done = true;
          },
          holder);
      break;
    case Job::Kind::Probe: break;
  }
  // Gives up only this function's reference; libsecret holds its own while it needs the table.
  g_hash_table_unref(attributes);

  bool finished = Await(call, options.callTimeout);
  bool ok = finished && call->ok;
  if (!ok) {
    // Indexed by Job::Kind, so the order must follow the enum: Erase is 3 and gives "erase".
    static const char* const verbs[] = {"probe", "store", "load", "erase"};
    Report(std::string("credentials: cannot ") + verbs[static_cast<int>(job.kind)] + " the secret of \"" + job.key +
           "\": " + call->error);
  }
  answer(ok, ok ? std::move(call->value) : std::nullopt);
}
