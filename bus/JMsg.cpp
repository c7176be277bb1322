/*
 * Keeps two registries, named-event listeners by key text and raw packet callbacks by type, and
 * does the guarded edits and lookups that the header's templates rest on. Registration ends in Add
 * or AddPkt, which append, so list order is call order. A send copies the matching shared pointers
 * under the mutex and calls them after releasing it. The mutex is not recursive, so nothing run
 * inside a guarded block may call back into the bus.
 */
#include "bus/JMsg.h"

#include <algorithm>
#include <cstdlib>

#include <cxxabi.h>

namespace jmsg_detail {

// __cxa_demangle allocates its result with malloc, so the text is copied into a string and
// released with free. If demangling fails, the mangled name is returned instead.
std::string TypeName(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  if (status != 0 || demangled == nullptr) return type.name();
  std::string name(demangled);
  std::free(demangled);
  return name;
}

}  // namespace jmsg_detail

JMsg& JMsg::instance() {
  // Never destroyed: threads that are still winding down at exit may send.
  static JMsg* bus = new JMsg();
  return *bus;
}

void JMsg::Add(std::string key, jmsg_detail::ListenerPtr listener) {
  std::lock_guard<std::mutex> guard(lock);
  auto& list = msgDict[std::move(key)];
  // Only the identity is compared, not the shape: a token already listed under this key blocks a
  // second lambda even when its parameter types differ.
  for (const auto& l : list) {
    if (l->id == listener->id) return;
  }
  list.push_back(std::move(listener));
}

void JMsg::Remove(const std::string& key, const jmsg_detail::ListenerId& id) {
  std::lock_guard<std::mutex> guard(lock);
  auto it = msgDict.find(key);
  if (it == msgDict.end()) return;
  auto& list = it->second;
  auto pos = std::find_if(list.begin(), list.end(), [&](const auto& l) { return l->id == id; });
  if (pos != list.end()) list.erase(pos);
}

std::vector<jmsg_detail::ListenerPtr> JMsg::Snapshot(const std::string& key, std::type_index shape) {
  std::vector<jmsg_detail::ListenerPtr> snapshot;
  std::lock_guard<std::mutex> guard(lock);
  auto it = msgDict.find(key);
  if (it == msgDict.end()) return snapshot;
  for (const auto& l : it->second) {
    // Deliver casts the type-erased call to the shape's Call type without a check; this filter is
    // what makes that cast valid.
    if (l->shape == shape) snapshot.push_back(l);
  }
  return snapshot;
}

bool JMsg::HasKey(std::string_view key) {
  std::lock_guard<std::mutex> guard(lock);
  return msgDict.find(std::string(key)) != msgDict.end();
}

void JMsg::AddPkt(PKT_TYPE type, jmsg_detail::ListenerId id, PktCallback f) {
  std::lock_guard<std::mutex> guard(lock);
  pktMsgDict[type].push_back(PktListener{id, std::make_shared<const PktCallback>(std::move(f))});
}

void JMsg::RemovePkt(PKT_TYPE type, const jmsg_detail::ListenerId& id) {
  std::lock_guard<std::mutex> guard(lock);
  auto it = pktMsgDict.find(type);
  if (it == pktMsgDict.end()) return;
  auto& list = it->second;
  auto pos = std::find_if(list.begin(), list.end(), [&](const PktListener& l) { return l.id == id; });
  if (pos != list.end()) list.erase(pos);
}

void JMsg::ListenPktMsg(PKT_TYPE type, void (*fn)(const Bytes&)) {
  AddPkt(type, jmsg_detail::ListenerId::Of(nullptr, fn), fn);
}

void JMsg::ListenPktMsg(PKT_TYPE type, MsgToken token, PktCallback f) {
  AddPkt(type, jmsg_detail::ListenerId::OfToken(token), std::move(f));
}

void JMsg::RemovePktMsg(PKT_TYPE type, void (*fn)(const Bytes&)) {
  RemovePkt(type, jmsg_detail::ListenerId::Of(nullptr, fn));
}

void JMsg::RemovePktMsg(PKT_TYPE type, MsgToken token) { RemovePkt(type, jmsg_detail::ListenerId::OfToken(token)); }

void JMsg::SendPktMsg(PKT_TYPE type, const Bytes& data) {
  std::vector<std::shared_ptr<const PktCallback>> snapshot;
  {
    std::lock_guard<std::mutex> guard(lock);
    auto it = pktMsgDict.find(type);
    if (it == pktMsgDict.end()) return;
    snapshot.reserve(it->second.size());
    // Sharing ownership keeps a callback alive for this send even if its entry is removed
    // meanwhile.
    for (const PktListener& l : it->second) snapshot.push_back(l.call);
  }
  for (const auto& call : snapshot) (*call)(data);
}
