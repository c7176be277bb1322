#pragma once
// Every setting of the server, written once: its key, its field, its default and its range.
// The table expands into the settings structs (RelaySettings, ServerConfig.h), the embedded
// defaults that name every key there is, --print-config and the range-checked reader
// (ServerConfig.cpp). A row is X(field, key, type, default, range) within its group; the range
// is Range(lo, hi) for a number, AnyText(), OneOf("a", "b", ...) for a text, or Levels(lo, hi)
// for a list of numbers. A key not in the table is refused.
//
// The four listening ports share ListenSettings (its three rows below, their defaults per
// port in BP_LISTEN_DEFAULTS_<group>: port, max_connections, max_per_address). The ports and
// the client version come from net/wire/WireDefaults.h, which the client shares.

#include "net/wire/WireDefaults.h"

#define BP_LISTEN_GROUPS(L) L(lobby) L(relay) L(ping) L(http) L(control)
#define BP_LISTEN_DEFAULTS_lobby WireDefaults::kLobbyPort, 512, 64
#define BP_LISTEN_DEFAULTS_relay WireDefaults::kRelayPort, 1024, 64
#define BP_LISTEN_DEFAULTS_ping WireDefaults::kPingPort, 64, 8
#define BP_LISTEN_DEFAULTS_http WireDefaults::kHttpPort, 64, 8
// A front's port for its shards (loopback or a private network only).
#define BP_LISTEN_DEFAULTS_control 6673, 256, 256

// (Their default column is unused: each port's defaults are the line above for it.)
#define BP_LISTEN_SETTINGS(X)                                     \
  X(port, "port", uint16_t, 0, Range(0, 65535))                   \
  X(maxConnections, "max_connections", int, 0, Range(1, 1000000)) \
  X(maxPerAddress, "max_per_address", int, 0, Range(1, 1000000))

// The top level: ServerConfig's own fields.
#define BP_SETTINGS_TOP(X)                                  \
  X(bind, "bind", std::string, "127.0.0.1", AnyText())      \
  X(dataDirSetting, "data_dir", std::string, "", AnyText()) \
  X(logFile, "log.file", std::string, "", AnyText())        \
  X(logLevel, "log.level", std::string, "info", OneOf("debug", "info", "warn", "error"))

#define BP_SETTINGS_LOBBY(X)                                                                \
  X(maxPacket, "max_packet", int, 64 * 1024, Range(16, 16 * 1024 * 1024))                   \
  /* a logged-in connection written nothing for this long gets one */                       \
  X(heartbeatSeconds, "heartbeat_seconds", int, 50, Range(1, 3600))                         \
  /* a connection that sent nothing for this long is closed */                              \
  X(idleSeconds, "idle_seconds", int, 180, Range(1, 86400))                                 \
  X(maxUnsentBytes, "max_unsent_bytes", size_t, 1024 * 1024, Range(1024, 1000000000))       \
  X(shutdownFlushMs, "shutdown_flush_ms", int, 2000, Range(0, 2000))                        \
  /* a connection not logged in this long after it opened (or logged out) is closed */      \
  X(loginDeadlineMs, "login_deadline_ms", int, 10000, Range(1, 3600000))                    \
  /* connections from one address that have not logged in; beyond, a newcomer is refused */ \
  X(maxUnauthPerAddress, "max_unauth_per_address", int, 8, Range(1, 1000000))

#define BP_SETTINGS_AUTH(X)                                                                     \
  X(strength, "strength", std::string, "interactive", OneOf("interactive", "moderate", "min"))  \
  X(hashThreads, "hash_threads", int, 2, Range(1, 64))                                          \
  X(maxPending, "max_pending", int, 64, Range(1, 100000))                                       \
  /* of those, from one address, and for names that do not exist yet */                         \
  X(maxPendingPerAddress, "max_pending_per_address", int, 4, Range(1, 100000))                  \
  X(maxPendingNew, "max_pending_new", int, 16, Range(1, 100000))                                \
  /* hash threads that may hash new names at once; the rest check names that exist */           \
  X(newNameThreads, "new_name_threads", int, 1, Range(1, 64))                                   \
  /* accounts made from one address within creationWindowSeconds, and by everyone per minute */ \
  X(creationsPerAddress, "creations_per_address", int, 10, Range(1, 1000000))                   \
  X(creationWindowSeconds, "creation_window_seconds", int, 600, Range(1, 86400))                \
  X(creationsPerMinute, "creations_per_minute", int, 60, Range(1, 1000000))                     \
  /* failures for one name from one address within ... */                                       \
  X(maxFailures, "max_failures", int, 5, Range(1, 1000))                                        \
  X(failureWindowSeconds, "failure_window_seconds", int, 60, Range(1, 86400))                   \
  /* failures from one address over every name within failureWindowSeconds ... */               \
  X(maxFailuresPerAddress, "max_failures_per_address", int, 20, Range(1, 100000))               \
  /* ... refuse that name from that address (or that address) without hashing for this long */  \
  X(lockoutSeconds, "lockout_seconds", int, 60, Range(0, 86400))

#define BP_SETTINGS_ROOMS(X)                                                                 \
  X(maxPlayers, "max_players", int, 4, Range(1, 16))                                         \
  X(minPlayers, "min_players", int, 1, Range(1, 16))                                         \
  X(fillSeconds, "fill_seconds", int, 5, Range(0, 3600))                                     \
  X(firstUid, "first_uid", uint32_t, 1, Range(1, 0xffffffffLL))                              \
  X(stages, "stages", std::vector<int>, (std::vector<int>{0, 1, 2}), Levels(0, 1000000))     \
  X(matchSeconds, "match_seconds", int, 120, Range(1, 3600))                                 \
  X(maxRooms, "max_rooms", int, 64, Range(1, 100000))                                        \
  X(redLightMin, "red_light_min", int, 20, Range(1, 3600))                                   \
  X(redLightMax, "red_light_max", int, 30, Range(1, 3600))                                   \
  /* frames past the match length before the referee ends it anyway */                       \
  X(endGraceFrames, "end_grace_frames", int, 150, Range(0, 30 * 3600))                       \
  /* a front's choice of shard: the emptiest, or the fullest under 90 % */                   \
  X(placement, "placement", std::string, "spread", OneOf("spread", "pack"))                  \
  /* frames between the world digests the clients report and the lobby compares; 0: none */  \
  X(digestInterval, "digest_interval", int, 30, Range(0, 30 * 3600))                         \
  /* a join sent again this soon after the room formed (before the relay) keeps its place */ \
  X(rejoinKeepMs, "rejoin_keep_ms", int, 5000, Range(0, 600000))

#define BP_SETTINGS_CHAT(X)                                                                      \
  X(maxBytes, "max_bytes", int, 512, Range(1, 65536))                                            \
  /* lines per sender within senderWindowSeconds */                                              \
  X(senderLines, "sender_lines", int, 5, Range(1, 10000))                                        \
  X(senderWindowSeconds, "sender_window_seconds", int, 10, Range(1, 3600))                       \
  X(roomPerSecond, "room_per_second", int, 2, Range(1, 10000))                                   \
  X(roomBurst, "room_burst", int, 6, Range(1, 10000))                                            \
  /* world chat lines per second over the whole server, and its burst */                         \
  X(worldPerSecond, "world_per_second", int, 2, Range(1, 10000))                                 \
  X(worldBurst, "world_burst", int, 6, Range(1, 10000))                                          \
  /* chat written to one connection: the client takes about 3 packets and 850 bytes a second, */ \
  /* its control packets first; what waits beyond queueLines goes, oldest first */               \
  X(sendLinesPerSecond, "send_lines_per_second", int, 2, Range(1, 10000))                        \
  X(sendBytesPerSecond, "send_bytes_per_second", int, 400, Range(64, 10000000))                  \
  X(queueLines, "queue_lines", int, 8, Range(1, 10000))

#define BP_SETTINGS_RELAY(X)                                                                         \
  /* the join block must be complete within this */                                                  \
  X(joinTimeoutMs, "join_timeout_ms", int, 5000, Range(1, 600000))                                   \
  /* N in the join block */                                                                          \
  X(maxSlots, "max_slots", int, 64, Range(1, 64))                                                    \
  /* this many refused joins in a minute bar the address */                                          \
  X(refusalsPerMinuteBar, "refusals_per_minute", int, 20, Range(1, 100000))                          \
  X(framesPerSecond, "frames_per_second", int, 30, Range(1, 1000))                                   \
  /* the clock starts at the latest this long after the first slot */                                \
  X(startAfterFirstAdmissionMs, "start_after_first_admission_ms", int, 10000, Range(0, 600000))      \
  /* a room nobody joins ends this long after it was opened */                                       \
  X(noAdmissionEndMs, "no_admission_end_ms", int, 30000, Range(1, 3600000))                          \
  /* a running room with no live connection ends after this */                                       \
  X(noLiveConnectionEndMs, "no_live_connection_end_ms", int, 10000, Range(1, 3600000))               \
  /* connections and clock kept after the battle ended */                                            \
  X(lingerSeconds, "linger_seconds", int, 60, Range(0, 3600))                                        \
  /* action bytes from one connection; above, it is closed */                                        \
  X(maxBytesPerSecond, "max_bytes_per_second", int, 256, Range(1, 1000000))                          \
  /* queued for one connection; above, it is closed */                                               \
  X(maxUnsentBytes, "max_unsent_bytes", size_t, 256 * 1024, Range(1024, 1000000000))                 \
  /* a shard's address for the router, host:port (empty: the bind address and the relay port) */     \
  X(advertise, "advertise", std::string, "", AnyText())                                              \
  /* addresses or networks (10.0.0.0/8) whose connections start with a PROXY v2 header, by commas */ \
  X(trustedRouters, "trusted_routers", std::string, "", AnyText())                                   \
  /* event loops (threads, each with its own frame clock) the rooms are spread over; */              \
  /* 0: the machine's cores, at most 8 */                                                            \
  X(threads, "threads", int, 0, Range(0, 64))

// The front's router on relay.port.
#define BP_SETTINGS_ROUTER(X)                                                                   \
  /* event loops (threads) the players' connections are spread over; 0: the machine's cores, */ \
  /* at most 8 */                                                                               \
  X(threads, "threads", int, 0, Range(0, 64))

#define BP_SETTINGS_PING(X)                                \
  X(timeoutMs, "timeout_ms", int, 10000, Range(1, 600000)) \
  X(maxBytes, "max_bytes", int, 64, Range(1, 65536))

#define BP_SETTINGS_HTTP(X)                                                          \
  X(clientVersion, "client_version", std::string, WireDefaults::kVersion, AnyText()) \
  /* empty: this server's "/" */                                                     \
  X(updateUrl, "update_url", std::string, "", AnyText())                             \
  /* empty: the local address the request arrived on */                              \
  X(svr, "svr", std::string, "", AnyText())                                          \
  X(headTimeoutMs, "head_timeout_ms", int, 3000, Range(1, 600000))                   \
  X(maxHead, "max_head", int, 8 * 1024, Range(256, 1024 * 1024))                     \
  X(maxBody, "max_body", int, 16 * 1024, Range(0, 16 * 1024 * 1024))                 \
  X(reportsPerMinute, "reports_per_minute", int, 10, Range(1, 100000))               \
  X(maxReportFile, "max_report_file", int64_t, 10 * 1024 * 1024, Range(0, int64_t{1} << 40))

// The control link between a front and its shards; the secret may also come from
// $BOXPARTY_CONTROL_SECRET, and --print-config never shows it.
#define BP_SETTINGS_CONTROL(X) X(secret, "secret", std::string, "", AnyText())

#define BP_SETTINGS_ACCOUNTS(X)                                                                    \
  /* sqlite: accounts.db in the data folder; postgres: the database named by dsn */                \
  X(backend, "backend", std::string, "sqlite", OneOf("sqlite", "postgres"))                        \
  /* a libpq connection string or URI; the password belongs in password_file or the environment */ \
  X(dsn, "dsn", std::string, "", AnyText())                                                        \
  /* its first line is the password; empty: $BOXPARTY_ACCOUNTS_PASSWORD, else libpq's own */       \
  X(passwordFile, "password_file", std::string, "", AnyText())                                     \
  /* connections, each on a thread of its own */                                                   \
  X(pool, "pool", int, 4, Range(1, 64))                                                            \
  /* a request the database has not answered within this fails (UnknowErr for a login) */          \
  X(timeoutMs, "timeout_ms", int, 2000, Range(50, 600000))

// The groups below the top level: G(struct, member, key, rows).
#define BP_SETTING_GROUPS(G)                                  \
  G(LobbySettings, lobby, "lobby", BP_SETTINGS_LOBBY)         \
  G(AuthSettings, auth, "auth", BP_SETTINGS_AUTH)             \
  G(RoomSettings, rooms, "rooms", BP_SETTINGS_ROOMS)          \
  G(ChatSettings, chat, "chat", BP_SETTINGS_CHAT)             \
  G(PingSettings, ping, "ping", BP_SETTINGS_PING)             \
  G(HttpSettings, http, "http", BP_SETTINGS_HTTP)             \
  G(RelaySettings, relay, "relay", BP_SETTINGS_RELAY)         \
  G(RouterSettings, router, "router", BP_SETTINGS_ROUTER)     \
  G(ControlSettings, control, "control", BP_SETTINGS_CONTROL) \
  G(AccountsSettings, accounts, "accounts", BP_SETTINGS_ACCOUNTS)

// A field with its default, for the structs.
#define BP_SETTING_FIELD(field, key, type, def, range) type field = def;
