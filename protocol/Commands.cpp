/*
 * Builds a constexpr table with one entry per WEXO_COMMANDS row and answers every lookup from it.
 * Each row first yields a route array named k<Camel>Routes and then a CommandInfo that points at
 * that array, so all the arrays must be defined before kCommands. Static asserts check the shape
 * of the table when this file compiles, which is why Info can index kCommands directly by the enum
 * value. RouteReply chains the lookups: the reply's service range gives the service kind, the kind
 * and code give the command, and the selector gives the target.
 */
#include "protocol/Commands.h"

#include <array>
#include <span>

namespace Protocol {
namespace {

// One route of a command; when anySelector is true, selector is set to 0 and never compared.
struct RouteSpec {
    bool anySelector;
    uint32_t selector;
    ReplyTarget target;
};

struct CommandInfo {
    Command command;
    std::string_view name;
    ServiceKind kind;
    uint16_t code;
    uint16_t version;
    // Views the command's k<Camel>Routes array, which has static storage duration.
    std::span<const RouteSpec> routes;
};

// One array of routes per command, named after it.
#define WEXO_ROUTE(selector, target) RouteSpec{false, selector, ReplyTarget::target},
#define WEXO_ROUTE_ANY(target) RouteSpec{true, 0, ReplyTarget::target},
// Each route macro leaves a trailing comma, which a brace initializer accepts, so R(0, A) R(1, B)
// becomes an array of two elements.
#define WEXO_ROUTE_ARRAY(NAME, Camel, kind, code, version, Request, Reply, routes) \
    constexpr RouteSpec k##Camel##Routes[] = {routes};
WEXO_COMMANDS(WEXO_ROUTE_ARRAY, WEXO_ROUTE, WEXO_ROUTE_ANY)
#undef WEXO_ROUTE_ARRAY
#undef WEXO_ROUTE
#undef WEXO_ROUTE_ANY

#define WEXO_ROUTE_NONE(...)
#define WEXO_COMMAND_INFO(NAME, Camel, kind, code, version, Request, Reply, routes) \
    CommandInfo{Command::Camel, #NAME, ServiceKind::kind, code, version, k##Camel##Routes},
constexpr std::array<CommandInfo, kCommandCount> kCommands = {
    {WEXO_COMMANDS(WEXO_COMMAND_INFO, WEXO_ROUTE_NONE, WEXO_ROUTE_NONE)}};
#undef WEXO_COMMAND_INFO
#undef WEXO_ROUTE_NONE

// Both this array and the ReplyTarget enum expand WEXO_REPLY_TARGETS in the same order, so
// kTargetNames[i] names target value i.
#define WEXO_TARGET_NAME(name) #name,
constexpr std::array<std::string_view, kReplyTargetCount> kTargetNames = {
    {WEXO_REPLY_TARGETS(WEXO_TARGET_NAME)}};
#undef WEXO_TARGET_NAME

// Compile-time checks of the table.

constexpr bool EnumMatchesTableOrder() {
    // Info indexes kCommands by the enum value, so a row whose position differed from its enum
    // value would return another command's data.
    for (size_t i = 0; i < kCommands.size(); ++i)
        if (static_cast<size_t>(kCommands[i].command) != i) return false;
    return true;
}

constexpr bool CodesAreUniquePerService() {
    // FindCommand returns the first row that matches both kind and code, so a later duplicate
    // would never be reached.
    for (size_t i = 0; i < kCommands.size(); ++i)
        for (size_t j = i + 1; j < kCommands.size(); ++j)
            if (kCommands[i].kind == kCommands[j].kind && kCommands[i].code == kCommands[j].code)
                return false;
    return true;
}

// Every command has routes; an "any selector" route stands alone; listed selectors are distinct.
constexpr bool RoutesAreWellFormed() {
    for (const CommandInfo& info : kCommands) {
        if (info.routes.empty()) return false;
        for (size_t i = 0; i < info.routes.size(); ++i) {
            // An ANY route matches every selector in RouteReply, so any route listed beside it
            // could never be reached.
            if (info.routes[i].anySelector && info.routes.size() != 1) return false;
            for (size_t j = i + 1; j < info.routes.size(); ++j)
                if (info.routes[i].selector == info.routes[j].selector) return false;
        }
    }
    return true;
}

constexpr bool EveryTargetIsUsed() {
    for (size_t t = 0; t < kReplyTargetCount; ++t) {
        bool used = false;
        for (const CommandInfo& info : kCommands)
            for (const RouteSpec& route : info.routes)
                if (static_cast<size_t>(route.target) == t) used = true;
        if (!used) return false;
    }
    return true;
}

constexpr bool LoginHasOnlyCodeOne() {
    for (const CommandInfo& info : kCommands)
        if (info.kind == ServiceKind::Login && info.code != 1) return false;
    return true;
}

static_assert(EnumMatchesTableOrder());
static_assert(CodesAreUniquePerService(), "two commands of one service share a code");
static_assert(RoutesAreWellFormed(), "a command without routes, a mixed ANY route or a repeated selector");
static_assert(EveryTargetIsUsed(), "a reply target that no command routes to");
static_assert(LoginHasOnlyCodeOne(), "the login service answers code 1 only");

const CommandInfo& Info(Command command) {
    return kCommands[static_cast<size_t>(command)];
}

}  // namespace

std::string_view CommandName(Command command) {
    return Info(command).name;
}
uint16_t CommandCode(Command command) {
    return Info(command).code;
}
uint16_t CommandVersion(Command command) {
    return Info(command).version;
}
ServiceKind CommandServiceKind(Command command) {
    return Info(command).kind;
}

std::string_view ReplyTargetName(ReplyTarget target) {
    const auto index = static_cast<size_t>(target);
    // Out-of-range values can only come from a cast; they give an empty view.
    return index < kTargetNames.size() ? kTargetNames[index] : std::string_view{};
}

std::optional<Command> FindCommand(ServiceKind kind, uint16_t code) {
    for (const CommandInfo& info : kCommands)
        if (info.kind == kind && info.code == code) return info.command;
    return std::nullopt;
}

std::optional<ServiceKind> ReplyServiceKind(uint16_t service) {
    // For example, service 150 gives Member and 250 gives Login, while 99 and 400 give nothing.
    if (service >= 100 && service <= 199) return ServiceKind::Member;
    if (service >= 200 && service <= 299) return ServiceKind::Login;
    if (service >= 300 && service <= 399) return ServiceKind::Store;
    return std::nullopt;
}

std::optional<ReplyRoute> RouteReply(uint16_t service, uint16_t code, uint32_t selector) {
    const std::optional<ServiceKind> kind = ReplyServiceKind(service);
    if (!kind) return std::nullopt;
    const std::optional<Command> command = FindCommand(*kind, code);
    if (!command) return std::nullopt;
    // The first matching route wins, and the checks above leave at most one that can match. For
    // example, a reply with service 1xx, code 61 and selector 2 gives {Consume, CMemScoreDlg}.
    for (const RouteSpec& route : Info(*command).routes)
        if (route.anySelector || route.selector == selector) return ReplyRoute{*command, route.target};
    return std::nullopt;
}

}  // namespace Protocol
