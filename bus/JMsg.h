#pragma once
// The process-wide message bus. A sender names an event value (a member of one of the event
// enums, or a PKT_TYPE) and zero, one or two arguments; every listener registered under that
// event whose shape and argument types match exactly is called at once, on the sender's
// thread, in registration order.
//
// Keys are the member's name as text (found through an EnumName overload next to the enum),
// or the decimal value for a value without a name; the enum type is not part of the key.
//
// Listener identity: (owner, member function) for members, the function pointer for free
// functions, and an explicit MsgToken for lambdas. Registering an equal listener twice under
// one key is a no-op. Raw packet listeners (ListenPktMsg) have no duplicate check.
//
// Delivery works on a snapshot taken under the registry lock; the lock is never held while a
// listener runs, so a listener may add or remove listeners (taking effect from the next
// send), and the world may send its broadcaster signal from a catch-up worker thread.
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/Log.h"
#include "bus/BusEvents.h"
#include "bus/PktType.h"

// Identity of a listener that is not a member or free function (a lambda, a std::function):
// two registrations with the same token under one key are the same listener.
struct MsgToken {
  explicit MsgToken(const void* token) : p(token) {}
  const void* p;
};

namespace jmsg_detail {

// The bus key of an event value: its member name, or its decimal number.
template <class E>
std::string KeyText(E e) {
  static_assert(std::is_enum_v<E>, "bus keys are enum values");
  if constexpr (requires { EnumName(e); }) {
    // Copied at once: an EnumName that returns a std::string must not leave a dangling view.
    std::string name(EnumName(e));
    if (!name.empty()) return name;
  }
  using U = std::underlying_type_t<E>;
  if constexpr (std::is_signed_v<U>) {
    return std::to_string(static_cast<long long>(static_cast<U>(e)));
  } else {
    return std::to_string(static_cast<unsigned long long>(static_cast<U>(e)));
  }
}

// A readable (demangled) name of a type, for the "[SNED_MSG]" line.
std::string TypeName(const std::type_info& type);

// Who a listener is. Function pointers are kept as their bytes so that member functions of
// any class compare without knowing the class.
struct ListenerId {
  const void* owner = nullptr;
  std::type_index fnType = typeid(void);
  std::array<unsigned char, 32> fn{};

  bool operator==(const ListenerId& o) const { return owner == o.owner && fnType == o.fnType && fn == o.fn; }

  template <class F>
  static ListenerId Of(const void* owner, F fnPtr) {
    static_assert(sizeof(F) <= sizeof(std::array<unsigned char, 32>), "function pointer too large");
    ListenerId id;
    id.owner = owner;
    id.fnType = typeid(F);
    std::memcpy(id.fn.data(), &fnPtr, sizeof(F));
    return id;
  }
  static ListenerId OfToken(MsgToken token) {
    ListenerId id;
    id.owner = token.p;
    id.fnType = typeid(MsgToken);
    return id;
  }
};

// Every listener is called with lvalues of the decayed argument types, so a listener may take
// its argument by value, by reference or by const reference; the shape is the decayed list.
template <class... A>
using Call = std::function<void(A&...)>;

struct Listener {
  ListenerId id;
  std::type_index shape;
  std::shared_ptr<void> call;  // a Call<A...> for the shape's A...
};
using ListenerPtr = std::shared_ptr<const Listener>;

template <class... A>
std::type_index ShapeOf() {
  return typeid(Call<A...>);
}

template <class F>
struct FnArgs;
template <class R, class... P>
struct FnArgs<std::function<R(P...)>> {
  template <template <class...> class T>
  using Apply = T<std::remove_cvref_t<P>...>;
};

template <class... A>
struct Binder {
  template <class F>
  static ListenerPtr Make(ListenerId id, F f) {
    auto call = std::make_shared<Call<A...>>([f = std::move(f)](A&... a) mutable { f(a...); });
    return std::make_shared<const Listener>(Listener{id, ShapeOf<A...>(), std::move(call)});
  }
};

}  // namespace jmsg_detail

class JMsg {
 public:
  using Bytes = std::vector<uint8_t>;
  using PktCallback = std::function<void(const Bytes&)>;

  static JMsg& instance();
  // A bus of its own, apart from the process-wide one: a world that must not share its
  // broadcaster signals with another world in the same process (a replay, a verifier, a
  // test) keeps one.
  JMsg() = default;
  JMsg(const JMsg&) = delete;
  JMsg& operator=(const JMsg&) = delete;

  // clang-format 14 joins a requires-clause to the declaration after it; keep these as written.
  // clang-format off
  // ---- named events -------------------------------------------------------------------

  // A member function of `owner` with no, one or two parameters.
  template <class E, class O, class C, class R, class... P>
    requires std::is_enum_v<E> && std::is_base_of_v<C, O> && (sizeof...(P) <= 2)
  void ListenMsg(E e, O* owner, R (C::*fn)(P...)) {
    AddMember(e, static_cast<C*>(owner), fn);
  }
  template <class E, class O, class C, class R, class... P>
    requires std::is_enum_v<E> && std::is_base_of_v<C, O> && (sizeof...(P) <= 2)
  void ListenMsg(E e, O* owner, R (C::*fn)(P...) const) {
    AddMember(e, static_cast<const C*>(owner), fn);
  }
  // A free (or static member) function.
  template <class E, class R, class... P>
    requires std::is_enum_v<E> && (sizeof...(P) <= 2)
  void ListenMsg(E e, R (*fn)(P...)) {
    using B = jmsg_detail::Binder<std::remove_cvref_t<P>...>;
    Add(jmsg_detail::KeyText(e),
        B::Make(jmsg_detail::ListenerId::Of(nullptr, fn), [fn](auto&... a) { fn(a...); }));
  }
  // A lambda or std::function, known by `token`; its parameter types give the shape.
  template <class E, class F>
    requires std::is_enum_v<E>
  void ListenMsg(E e, MsgToken token, F f) {
    using Fn = decltype(std::function(f));
    using B = typename jmsg_detail::FnArgs<Fn>::template Apply<jmsg_detail::Binder>;
    Add(jmsg_detail::KeyText(e), B::Make(jmsg_detail::ListenerId::OfToken(token), std::move(f)));
  }

  template <class E, class O, class C, class R, class... P>
    requires std::is_enum_v<E> && std::is_base_of_v<C, O>
  void RemoveMsg(E e, O* owner, R (C::*fn)(P...)) {
    Remove(jmsg_detail::KeyText(e), jmsg_detail::ListenerId::Of(static_cast<const C*>(owner), fn));
  }
  template <class E, class O, class C, class R, class... P>
    requires std::is_enum_v<E> && std::is_base_of_v<C, O>
  void RemoveMsg(E e, O* owner, R (C::*fn)(P...) const) {
    Remove(jmsg_detail::KeyText(e), jmsg_detail::ListenerId::Of(static_cast<const C*>(owner), fn));
  }
  template <class E, class R, class... P>
    requires std::is_enum_v<E>
  void RemoveMsg(E e, R (*fn)(P...)) {
    Remove(jmsg_detail::KeyText(e), jmsg_detail::ListenerId::Of(nullptr, fn));
  }
  template <class E>
    requires std::is_enum_v<E>
  void RemoveMsg(E e, MsgToken token) {
    Remove(jmsg_detail::KeyText(e), jmsg_detail::ListenerId::OfToken(token));
  }

  template <class E>
    requires std::is_enum_v<E>
  void SendMsg(E e) {
    Deliver<>(jmsg_detail::KeyText(e));
  }
  template <class E, class T>
    requires std::is_enum_v<E>
  void SendMsg(E e, T t) {
    std::string key = jmsg_detail::KeyText(e);
    Log::Info("[SNED_MSG]{0} {1}", jmsg_detail::TypeName(typeid(T)), key);
    Deliver<T>(key, t);
  }
  template <class E, class T1, class T2>
    requires std::is_enum_v<E>
  void SendMsg(E e, T1 t1, T2 t2) {
    Deliver<T1, T2>(jmsg_detail::KeyText(e), t1, t2);
  }

  // True when a list exists for the key text (lists stay once created, even when empty).
  bool HasKey(std::string_view key);

  // ---- raw lobby packets ----------------------------------------------------------------

  // No duplicate check: a callback registered twice is called twice.
  void ListenPktMsg(PKT_TYPE type, void (*fn)(const Bytes&));
  void ListenPktMsg(PKT_TYPE type, MsgToken token, PktCallback f);
  template <class O, class C>
    requires std::is_base_of_v<C, O>
  void ListenPktMsg(PKT_TYPE type, O* owner, void (C::*fn)(const Bytes&)) {
    C* self = owner;
    AddPkt(type, jmsg_detail::ListenerId::Of(static_cast<const C*>(self), fn),
           [self, fn](const Bytes& data) { (self->*fn)(data); });
  }

  // Removes the first equal callback.
  void RemovePktMsg(PKT_TYPE type, void (*fn)(const Bytes&));
  void RemovePktMsg(PKT_TYPE type, MsgToken token);
  template <class O, class C>
    requires std::is_base_of_v<C, O>
  void RemovePktMsg(PKT_TYPE type, O* owner, void (C::*fn)(const Bytes&)) {
    RemovePkt(type, jmsg_detail::ListenerId::Of(static_cast<const C*>(static_cast<C*>(owner)), fn));
  }

  // Delivers the same bytes to every raw listener of the type, in registration order.
  void SendPktMsg(PKT_TYPE type, const Bytes& data);

  // clang-format on
 private:
  struct PktListener {
    jmsg_detail::ListenerId id;
    std::shared_ptr<const PktCallback> call;
  };

  template <class C, class F>
  void AddMember(auto e, C* self, F fn) {
    AddMemberImpl(jmsg_detail::KeyText(e), self, fn);
  }
  template <class C, class R, class K, class... P>
  void AddMemberImpl(std::string key, C* self, R (K::*fn)(P...)) {
    using B = jmsg_detail::Binder<std::remove_cvref_t<P>...>;
    Add(std::move(key), B::Make(jmsg_detail::ListenerId::Of(static_cast<const void*>(self), fn),
                                [self, fn](auto&... a) { (self->*fn)(a...); }));
  }
  template <class C, class R, class K, class... P>
  void AddMemberImpl(std::string key, C* self, R (K::*fn)(P...) const) {
    using B = jmsg_detail::Binder<std::remove_cvref_t<P>...>;
    Add(std::move(key), B::Make(jmsg_detail::ListenerId::Of(static_cast<const void*>(self), fn),
                                [self, fn](auto&... a) { (self->*fn)(a...); }));
  }

  void Add(std::string key, jmsg_detail::ListenerPtr listener);
  void Remove(const std::string& key, const jmsg_detail::ListenerId& id);
  std::vector<jmsg_detail::ListenerPtr> Snapshot(const std::string& key, std::type_index shape);

  template <class... A>
  void Deliver(const std::string& key, A&... args) {
    for (const auto& listener : Snapshot(key, jmsg_detail::ShapeOf<A...>())) {
      (*static_cast<jmsg_detail::Call<A...>*>(listener->call.get()))(args...);
    }
  }

  void AddPkt(PKT_TYPE type, jmsg_detail::ListenerId id, PktCallback f);
  void RemovePkt(PKT_TYPE type, const jmsg_detail::ListenerId& id);

  std::mutex lock;  // guards both tables; a leaf lock, never held while a listener runs
  std::unordered_map<std::string, std::vector<jmsg_detail::ListenerPtr>> msgDict;
  std::unordered_map<PKT_TYPE, std::vector<PktListener>> pktMsgDict;
};
