// The commands of the catalogue (CommandTable.h) as types and values: the Command enum, the reply targets,
// per-command traits, lookups and reply routing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "protocol/CommandTable.h"

namespace Protocol {

// Which service a command belongs to; decides the outer header's service and the range of the reply.
enum class ServiceKind : uint8_t { Login, Member, Store };

#define WEXO_COMMAND_ENUM(NAME, Camel, kind, code, version, Request, Reply, routes) Camel,
#define WEXO_ROUTE_NONE(...)
enum class Command : uint8_t { WEXO_COMMANDS(WEXO_COMMAND_ENUM, WEXO_ROUTE_NONE, WEXO_ROUTE_NONE) };
#undef WEXO_COMMAND_ENUM

#define WEXO_COMMAND_COUNT(...) +1
inline constexpr size_t kCommandCount = 0 WEXO_COMMANDS(WEXO_COMMAND_COUNT, WEXO_ROUTE_NONE, WEXO_ROUTE_NONE);
#undef WEXO_COMMAND_COUNT

// Every window or handler that consumes a reply. Each one is named in the command table, and the table may
// name no other (both are checked when Commands.cpp compiles). Append only.
// clang-format off
#define WEXO_REPLY_TARGETS(T)                                                                              \
    T(LoginDlg) T(CQueryMemberInfo) T(CServiceTouchDlg) T(CAddMemDlg) T(CTimesBuyDlg) T(CAddMemDlgCardTab)  \
    T(CAddScoreDlg) T(CInMoneyDlg) T(CPayDlg) T(CMemCsumDlg) T(CMemScoreDlg) T(CItemCsumDlg) T(CSignIn)    \
    T(CTimesCsumDlg) T(CPackageOrderDlg) T(CAddMemDlgPackageTab) T(CPackageCsumDlg) T(CCourCsumDlg)        \
    T(CStorageInDlg) T(CVelmarindoDlg) T(CQueryStorage) T(CStorageTouchDlg) T(Application)                  \
    T(CStaffQueryDlg) T(CAddMemDlgAdviserList)
// clang-format on

#define WEXO_TARGET_ENUM(name) name,
enum class ReplyTarget : uint8_t { WEXO_REPLY_TARGETS(WEXO_TARGET_ENUM) };
#undef WEXO_TARGET_ENUM

#define WEXO_TARGET_COUNT(name) +1
inline constexpr size_t kReplyTargetCount = 0 WEXO_REPLY_TARGETS(WEXO_TARGET_COUNT);
#undef WEXO_TARGET_COUNT

// The constants and record types of one command.
template <Command C>
struct CommandTraits;

#define WEXO_COMMAND_TRAITS(NAME, Camel, serviceKind, commandCode, commandVersion, RequestType, ReplyType, \
                            routes)                                                                        \
    template <>                                                                                            \
    struct CommandTraits<Command::Camel> {                                                                 \
        static constexpr Command command = Command::Camel;                                                 \
        static constexpr std::string_view name = #NAME;                                                    \
        static constexpr ServiceKind kind = ServiceKind::serviceKind;                                      \
        static constexpr uint16_t code = commandCode;                                                      \
        static constexpr uint16_t version = commandVersion;                                                \
        using Request = RequestType;                                                                       \
        using Reply = ReplyType;                                                                           \
    };
WEXO_COMMANDS(WEXO_COMMAND_TRAITS, WEXO_ROUTE_NONE, WEXO_ROUTE_NONE)
#undef WEXO_COMMAND_TRAITS

// Calls f(CommandTraits<C>{}) for every command, in table order.
template <class F>
void ForEachCommand(F&& f) {
#define WEXO_COMMAND_VISIT(NAME, Camel, ...) f(CommandTraits<Command::Camel>{});
    WEXO_COMMANDS(WEXO_COMMAND_VISIT, WEXO_ROUTE_NONE, WEXO_ROUTE_NONE)
#undef WEXO_COMMAND_VISIT
}

#undef WEXO_ROUTE_NONE

// The catalogue name, such as "QUERY_MEMBER".
std::string_view CommandName(Command command);
uint16_t CommandCode(Command command);
uint16_t CommandVersion(Command command);
ServiceKind CommandServiceKind(Command command);
std::string_view ReplyTargetName(ReplyTarget target);

// The command with this code in this service, if any.
std::optional<Command> FindCommand(ServiceKind kind, uint16_t code);

// The service a reply belongs to by its range: 100..199 member, 200..299 login, 300..399 store.
std::optional<ServiceKind> ReplyServiceKind(uint16_t service);

struct ReplyRoute {
    Command command;
    ReplyTarget target;
    bool operator==(const ReplyRoute&) const = default;
};

// Where a reply goes, from the service, command code and selector of its headers. Nothing for a service
// outside the three reply ranges, a code the service does not have, a login code other than 1, or a
// selector the command lists no window for.
std::optional<ReplyRoute> RouteReply(uint16_t service, uint16_t code, uint32_t selector);

}  // namespace Protocol
