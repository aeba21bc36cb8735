/*
 * Holds a tree of named nodes, each with attributes, a text value and children, and moves it to
 * and from XML text and files. Children sit in a multimap keyed by the GBK form of their names, so
 * lookups by name find the earliest-inserted child of that name, and listings follow name order
 * unless every listed child carries an order-index attribute. Paths are lists of names cut from a
 * string at separator characters and are walked one child at a time from the node they are applied
 * to. Files hold a header plus the XML, converted to GBK and encrypted with WexoEncrypt when a key
 * is given. pugixml parses the XML, and diagnostics are formatted for a sink that drops them.
 */
#include "common/WexoTree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <pugixml.hpp>

#include "common/Gbk.h"
#include "common/WexoEncrypt.h"

namespace WexoCommon {
namespace {

// Passed to WexoEncrypt with the key by both SaveToFile and LoadFromFile, so a file reads back
// only when both sides use the same value.
constexpr int32_t kFileCipherBlockWords = 1024;
// Deeper documents are refused rather than risking the stack in the recursive tree operations.
constexpr int kMaxParseDepth = 512;

// The tree's diagnostics go to a sink that discards them; callers act on return values only.
[[gnu::format(printf, 2, 3)]] void traceSink(int /*level*/, const char* /*format*/, ...) {}

// Levels for traceSink; kTraceLocation marks the first call of each trace pair, which records
// where the trace came from.
constexpr int kTraceLocation = 0;
constexpr int kTraceWarning = 1;
constexpr int kTraceError = 2;

// Expands to two sink calls joined by the comma operator, location first and then the message, so
// the macro can stand wherever an expression can.
#define WEXO_TREE_TRACE(level, ...)                                                       \
    (traceSink(kTraceLocation, "__FILE__='%s',__LINE__=%d", "Common/WexoTree", __LINE__), \
     traceSink(level, __VA_ARGS__))

// Each name followed by a comma, as path diagnostics show it.
std::string renderPath(const WexoTree::Path& path) {
    // Every name gets a trailing comma, e.g. {"a","b"} renders as "a,b,"; an empty path renders as
    // "".
    std::string text;
    for (const std::string& name : path) text += name + ",";
    return text;
}

// Replaces the five XML-special characters with entities and copies every other byte unchanged;
// ToXML uses it for attribute values and text but not for names.
void appendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '"':
                out += "&quot;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
}

// Reads the whole of a regular file into `out`. It returns false when the file cannot be opened,
// is not regular, or a read fails, and `out` may then hold part of the file.
bool readWholeFile(const std::string& fileName, std::string& out) {
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    // Directories, pipes and devices are refused here, so st_size is meaningful for the reserve
    // below.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    out.clear();
    out.reserve(ok ? static_cast<size_t>(info.st_size) : 0);
    char chunk[65536];
    while (ok) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        // A return of zero is end of file and leaves ok true; a real error has already set ok
        // false.
        if (got <= 0) break;
        out.append(chunk, static_cast<size_t>(got));
    }
    ::close(fd);
    return ok;
}

// Writes `bytes` from the start of the file and cuts the file after them.
bool overwriteFile(const std::string& fileName, const std::string& bytes) {
    // Opened without O_TRUNC, so the old contents are only cut away by the ftruncate below, after
    // every byte has been written.
    int fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        WEXO_TREE_TRACE(kTraceError, "::CreateFile Failed!{pchFileName='%s',::GetLastError()=%d}",
                        fileName.c_str(), errno);
        return false;
    }
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        // A write that returns zero is treated as a failure, so the loop cannot spin without
        // progress.
        ok = put > 0;
        if (ok) done += static_cast<size_t>(put);
    }
    ok = ok && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
    // close runs even when an earlier step failed, and its own failure also makes the result
    // false.
    ok = ::close(fd) == 0 && ok;
    return ok;
}

}  // namespace

// Children ordered by the byte order of their names' GBK form (ties between names GBK cannot write are
// broken by the UTF-8 name); equal names keep insertion order.
struct WexoTree::ChildMap {
    // The defaulted comparison orders by the GBK bytes first and uses the UTF-8 name only to break
    // ties.
    struct Key {
        std::string gbk;
        std::string name;
        auto operator<=>(const Key&) const = default;
    };
    static Key makeKey(std::string_view name) {
        Key key{{}, std::string(name)};
        // Names GBK cannot write fall back to a lossy form, so two different names may share gbk
        // and are then told apart by name.
        if (!Utf8ToGbk(name, key.gbk)) key.gbk = Utf8ToGbkLossy(name);
        return key;
    }
    // A multimap keeps children with equal keys in insertion order, which FindChild and
    // GetChildren rely on.
    std::multimap<Key, WexoTree> map;
};

WexoTree::WexoTree() = default;
WexoTree::WexoTree(std::string name) : m_name(std::move(name)) {}

// Builds a one-branch tree: chain[0] names this node and each later name becomes the only child of
// the previous one, e.g. {"a","b","c"} gives a > b > c. An empty chain leaves an unnamed node
// without children.
WexoTree::WexoTree(const Path& chain) {
    WexoTree* node = this;
    for (size_t i = 0; i < chain.size(); ++i) {
        if (i == 0)
            m_name = chain[0];
        else
            node = node->AddChild(chain[i], WexoTree());
    }
}

// Copies the child map, and with it every descendant, so the copy shares no nodes with `other`.
WexoTree::WexoTree(const WexoTree& other)
    : m_name(other.m_name),
      m_attrs(other.m_attrs),
      m_children(other.m_children ? std::make_unique<ChildMap>(*other.m_children) : nullptr),
      m_text(other.m_text) {}

WexoTree& WexoTree::operator=(const WexoTree& other) {
    if (this != &other) {
        WexoTree copy(other);  // first, as `other` may live inside this tree
        *this = std::move(copy);
    }
    return *this;
}

WexoTree::WexoTree(WexoTree&& other) noexcept = default;
WexoTree& WexoTree::operator=(WexoTree&& other) noexcept = default;
WexoTree::~WexoTree() = default;

// Children are compared element by element in key order, so equal names must also appear in the
// same insertion order.
bool WexoTree::operator==(const WexoTree& other) const {
    if (m_name != other.m_name || m_attrs != other.m_attrs || m_text != other.m_text) return false;
    if (!m_children || !other.m_children) return !m_children && !other.m_children;
    return m_children->map == other.m_children->map;
}

// Empties the name too, leaving a node like a default-constructed one.
void WexoTree::Clear() {
    m_name.clear();
    m_attrs.clear();
    m_children.reset();
    m_text.clear();
}

// --- attributes -----------------------------------------------------------------------------------

void WexoTree::SetAttr(std::string_view name, std::string_view value) {
    // Keeps a single entry per name: an existing value is overwritten rather than added beside.
    auto it = m_attrs.find(name);
    if (it != m_attrs.end())
        it->second = value;
    else
        m_attrs.emplace(name, value);
}

void WexoTree::SetAttr(std::string_view name, int value) {
    SetAttr(name, std::to_string(value));
}
void WexoTree::SetAttr(std::string_view name, long value) {
    SetAttr(name, std::to_string(value));
}
void WexoTree::SetAttr(std::string_view name, bool value) {
    SetAttr(name, value ? "1" : "0");
}
void WexoTree::SetAttr(std::string_view name, char value) {
    SetAttr(name, std::string(1, value));
}

// "%f" always writes six decimals, e.g. 2.5 is stored as "2.500000".
void WexoTree::SetAttr(std::string_view name, double value) {
    char text[512];
    std::snprintf(text, sizeof text, "%f", value);
    SetAttr(name, std::string_view(text));
}

std::string* WexoTree::FindAttr(std::string_view name) {
    auto it = m_attrs.find(name);
    return it == m_attrs.end() ? nullptr : &it->second;
}

const std::string* WexoTree::FindAttr(std::string_view name) const {
    // Delegates to the non-const overload, which only looks up and does not change the node.
    return const_cast<WexoTree*>(this)->FindAttr(name);
}

namespace {

// `report` only decides whether the miss is traced; the result is the same either way.
const std::string* findForRead(const WexoTree& tree, std::string_view name, bool report) {
    const std::string* value = tree.FindAttr(name);
    if (!value && report) {
        WEXO_TREE_TRACE(kTraceError, "属性未找到 (NULL == pstr){pstr=%8p,pchAttrName='%s'}",
                        static_cast<const void*>(value), std::string(name).c_str());
    }
    return value;
}

}  // namespace

bool WexoTree::GetAttr(std::string& value, std::string_view name, bool report) const {
    const std::string* stored = findForRead(*this, name, report);
    if (stored) value = *stored;
    return stored != nullptr;
}

bool WexoTree::GetAttr(bool& value, std::string_view name, bool report) const {
    const std::string* stored = findForRead(*this, name, report);
    // Parsed as a number and true only when above zero: "1" and "7" are true, while "0", "-1" and
    // "yes" are false.
    if (stored) value = std::atol(stored->c_str()) > 0;
    return stored != nullptr;
}

bool WexoTree::GetAttr(char& value, std::string_view name, bool report) const {
    const std::string* stored = findForRead(*this, name, report);
    // Takes the first byte of the value; an empty value gives '\0' and still returns true.
    if (stored) value = stored->c_str()[0];
    return stored != nullptr;
}

bool WexoTree::GetAttr(short& value, std::string_view name, bool report) const {
    const std::string* stored = findForRead(*this, name, report);
    // Parsed with atoi and narrowed to short; a value that is not a number gives 0 and still
    // returns true.
    if (stored) value = static_cast<short>(std::atoi(stored->c_str()));
    return stored != nullptr;
}

bool WexoTree::GetAttr(int& value, std::string_view name, bool report) const {
    const std::string* stored = findForRead(*this, name, report);
    if (stored) value = std::atoi(stored->c_str());
    return stored != nullptr;
}

bool WexoTree::GetAttr(long& value, std::string_view name, bool report) const {
    const std::string* stored = findForRead(*this, name, report);
    if (stored) value = std::atol(stored->c_str());
    return stored != nullptr;
}

bool WexoTree::GetAttr(double& value, std::string_view name, bool report) const {
    const std::string* stored = findForRead(*this, name, report);
    if (stored) value = std::atof(stored->c_str());
    return stored != nullptr;
}

// An empty name removes every attribute, not just the one with an empty name.
void WexoTree::RemoveAttrs(std::string_view name) {
    if (name.empty()) {
        m_attrs.clear();
        return;
    }
    auto it = m_attrs.find(name);
    if (it != m_attrs.end()) m_attrs.erase(it);
}

// Splits `names` like a path and copies each attribute `source` has, skipping those it lacks;
// false only when `names` or `separators` is null.
bool WexoTree::CopyAttrsNamed(const WexoTree& source, const char* names, const char* separators) {
    Path list;
    if (!ToVector(list, names, separators)) return false;
    for (const std::string& name : list) {
        if (const std::string* value = source.FindAttr(name)) SetAttr(name, *value);
    }
    return true;
}

// --- children -------------------------------------------------------------------------------------

WexoTree* WexoTree::AddChild(std::string_view name, WexoTree&& tree) {
    // The child map is allocated on the first child, so a node that never had children carries
    // none.
    if (!m_children) m_children = std::make_unique<ChildMap>();
    // The node is renamed to `name`, so a child's own name always matches the key it is stored
    // under.
    tree.m_name = name;
    // Returns the stored node; multimap nodes do not move, so the pointer stays valid until that
    // child is removed.
    auto it = m_children->map.emplace(ChildMap::makeKey(name), std::move(tree));
    return &it->second;
}

WexoTree* WexoTree::AddChild(std::string_view name, const WexoTree& tree) {
    return AddChild(name, WexoTree(tree));
}

// The order index is stored as the kOrderIndex attribute of the copy; GetChildren sorts by it when
// every listed child has one.
WexoTree* WexoTree::AddChild(std::string_view name, const WexoTree& tree, int orderIndex) {
    WexoTree copy(tree);
    copy.SetAttr(kOrderIndex, orderIndex);
    return AddChild(name, std::move(copy));
}

const WexoTree* WexoTree::FindChild(std::string_view name) const {
    if (!m_children || m_children->map.empty()) return nullptr;
    // An empty name returns the first child in key order.
    if (name.empty()) return &m_children->map.begin()->second;
    // lower_bound lands on the earliest-inserted child with this key, or on a later key when there
    // is none, which the name check rejects.
    auto it = m_children->map.lower_bound(ChildMap::makeKey(name));
    return it != m_children->map.end() && it->first.name == name ? &it->second : nullptr;
}

WexoTree* WexoTree::FindChild(std::string_view name) {
    return const_cast<WexoTree*>(std::as_const(*this).FindChild(name));
}

// Collects children in key order, all of them for an empty name. Unless `unordered` is set and
// provided every collected child has an order index, it then sorts stably by that index: children
// a(1), b(2), c(1) come out as a, c, b.
void WexoTree::GetChildren(std::vector<const WexoTree*>& out, std::string_view name, bool unordered) const {
    out.clear();
    if (!m_children) return;
    auto range = name.empty() ? std::make_pair(m_children->map.begin(), m_children->map.end())
                              : m_children->map.equal_range(ChildMap::makeKey(name));
    for (auto it = range.first; it != range.second; ++it) out.push_back(&it->second);
    if (unordered) return;

    std::vector<std::pair<int, const WexoTree*>> keyed;
    keyed.reserve(out.size());
    for (const WexoTree* child : out) {
        const std::string* index = child->FindAttr(kOrderIndex);
        // `out` already holds the name order at this point, so returning leaves that order in
        // place.
        if (!index) return;  // one child without an order index: name order for all
        keyed.emplace_back(std::atoi(index->c_str()), child);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i) out[i] = keyed[i].second;
}

void WexoTree::GetChildren(std::vector<WexoTree*>& out, std::string_view name, bool unordered) {
    std::vector<const WexoTree*> found;
    std::as_const(*this).GetChildren(found, name, unordered);
    out.clear();
    out.reserve(found.size());
    for (const WexoTree* child : found) out.push_back(const_cast<WexoTree*>(child));
}

// Erasing by key removes every child of that name; an empty name removes all children.
void WexoTree::RemoveChildren(std::string_view name) {
    if (!m_children) return;
    if (name.empty())
        m_children->map.clear();
    else
        m_children->map.erase(ChildMap::makeKey(name));
}

bool WexoTree::HasNoChildren() const {
    return !m_children || m_children->map.empty();
}

// Only the children change hands; both nodes keep their names, attributes and text.
void WexoTree::SwapChildren(WexoTree& other) noexcept {
    m_children.swap(other.m_children);
}

// --- paths ----------------------------------------------------------------------------------------

bool WexoTree::ToVector(Path& out, const char* path, const char* separators) {
    // Runs of separators are skipped, so no empty name is produced: "a,,b," with "," gives
    // {"a","b"}, and a string of separators only gives an empty path. False only for a null
    // argument.
    if (!path || !separators) return false;
    out.clear();
    const std::string_view text(path);
    const std::string_view cuts(separators);
    size_t start = text.find_first_not_of(cuts);
    while (start != std::string_view::npos) {
        size_t end = text.find_first_of(cuts, start);
        out.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = text.find_first_not_of(cuts, end);
    }
    return true;
}

// Follows the first leaf found depth first in GetChildren order and records the names leading to
// it, then puts the chain's own name in front when it has one; a chain built from {"a","b","c"}
// gives back {"a","b","c"}.
bool WexoTree::ToVector(Path& out, const WexoTree& chain) {
    WexoTree* leaf = nullptr;
    // The search only reads; it takes a non-const tree because it hands out a writable node.
    if (!const_cast<WexoTree&>(chain).FindFirst(leaf, out, AlwaysTrue(), false, true)) return false;
    if (!chain.m_name.empty()) out.insert(out.begin(), chain.m_name);
    return true;
}

// An empty path yields this node. Each step takes the first child of that name, so siblings with
// the same name after the first are never reached.
bool WexoTree::FindSubTree(const WexoTree*& out, const Path& path) const {
    out = nullptr;
    const WexoTree* node = this;
    for (const std::string& name : path) {
        node = node->FindChild(name);
        if (!node) return false;
    }
    out = node;
    return true;
}

bool WexoTree::FindSubTree(WexoTree*& out, const Path& path) {
    const WexoTree* found = nullptr;
    bool ok = std::as_const(*this).FindSubTree(found, path);
    out = const_cast<WexoTree*>(found);
    return ok;
}

bool WexoTree::FindSubTree(const WexoTree*& out, const char* path, const char* separators) const {
    out = nullptr;
    Path names;
    if (!ToVector(names, path, separators)) {
        WEXO_TREE_TRACE(kTraceError, "ToVector(vectPath,pchPath,pchSeparator) == false{}");
        return false;
    }
    return FindSubTree(out, names);
}

bool WexoTree::FindSubTree(WexoTree*& out, const char* path, const char* separators) {
    const WexoTree* found = nullptr;
    bool ok = std::as_const(*this).FindSubTree(found, path, separators);
    out = const_cast<WexoTree*>(found);
    return ok;
}

bool WexoTree::FindSubTree(WexoTree*& out, const WexoTree& chain) {
    out = nullptr;
    Path names;
    // The chain's root name becomes the first step, so it is looked for among this node's
    // children, not matched against this node.
    return ToVector(names, chain) && FindSubTree(out, names);
}

// Drops the last name and finds the node above it, e.g. "a,b,c" gives the node at a,b. Whether a
// child c exists is not checked.
bool WexoTree::FindParentTree(WexoTree*& out, const char* path, const char* separators) {
    out = nullptr;
    Path names;
    if (!ToVector(names, path, separators)) {
        WEXO_TREE_TRACE(kTraceError,
                        "ToVector(vectPath,pchPath,pchSeparator) == false{pchPath=%p,pchSeparato=%p}",
                        static_cast<const void*>(path), static_cast<const void*>(separators));
        return false;
    }
    if (names.empty()) {
        WEXO_TREE_TRACE(kTraceError,
                        "路径为空，目标节点就是自身，父节点无法查找！{pchPath=%p,pchSeparato=%p}",
                        static_cast<const void*>(path), static_cast<const void*>(separators));
        return false;
    }
    names.pop_back();
    return FindSubTree(out, names);
}

// Puts a copy of `source` under the parent of `path`, renamed to the last name, so every earlier
// child of that name is replaced by this one. An empty path replaces this whole node, name
// included. The parent must already exist.
bool WexoTree::SetSubTree(const WexoTree& source, const Path& path) {
    WexoTree copy(source);  // first, as `source` may be the node being replaced
    if (path.empty()) {
        *this = std::move(copy);
        return true;
    }
    const Path parentPath(path.begin(), path.end() - 1);
    WexoTree* parent = nullptr;
    if (!FindSubTree(parent, parentPath)) {
        WEXO_TREE_TRACE(kTraceError,
                        "父节点没找到[FindSubTree(pParentTree,vectParentPath) == true]"
                        "{pParentTree=%p,vectParentPath='%s',this->GetName()='%s'}",
                        static_cast<void*>(parent), renderPath(parentPath).c_str(), m_name.c_str());
        return false;
    }
    // Removing every same-named child first leaves exactly one child with that name.
    parent->RemoveChildren(path.back());
    parent->AddChild(path.back(), std::move(copy));
    return true;
}

bool WexoTree::SetSubTree(const WexoTree& source, const char* path, const char* separators) {
    Path names;
    return ToVector(names, path, separators) && SetSubTree(source, names);
}

// The node keeps its name, attributes and text and takes copies of `source`'s children; its old
// children end up in `copy` and are destroyed with it.
bool WexoTree::ReplaceSubTreeChildren(const WexoTree& source, const Path& path) {
    WexoTree* node = nullptr;
    if (!FindSubTree(node, path)) {
        WEXO_TREE_TRACE(
            kTraceError,
            "节点没找到[FindSubTree(pTree,vectPath) == true]{pTree=%p,vectPath='%s',this->GetName()='%s'}",
            static_cast<void*>(node), renderPath(path).c_str(), m_name.c_str());
        return false;
    }
    WexoTree copy(source);
    node->SwapChildren(copy);
    return true;
}

bool WexoTree::ReplaceSubTreeChildren(const WexoTree& source, const char* path, const char* separators) {
    Path names;
    return ToVector(names, path, separators) && ReplaceSubTreeChildren(source, names);
}

// --- search ---------------------------------------------------------------------------------------

bool WexoTree::FindFirst(WexoTree*& out, Path& names, const Predicate& predicate, bool unordered,
                         bool leavesOnly, int minDepth, int maxDepth) {
    // Both outputs are reset first, so after a failure `out` is null and `names` is empty.
    out = nullptr;
    names.clear();
    return findFirst(out, names, predicate, unordered, leavesOnly, minDepth, maxDepth, 0);
}

bool WexoTree::findFirst(WexoTree*& out, Path& names, const Predicate& predicate, bool unordered,
                         bool leavesOnly, int minDepth, int maxDepth, int depth) {
    // A negative maxDepth means there is no depth limit.
    if (maxDepth >= 0 && depth > maxDepth) return false;
    const bool leaf = HasNoChildren();
    // Nodes above minDepth, and nodes with children when leavesOnly is set, are not tested but are
    // still searched below; a leaf that fails the test ends its branch.
    if (depth >= minDepth && (!leavesOnly || leaf)) {
        if (predicate(names, *this)) {
            out = this;
            return true;
        }
        if (leaf) return false;
    }
    std::vector<WexoTree*> children;
    GetChildren(children, {}, unordered);
    for (WexoTree* child : children) {
        // `names` follows the path from the starting node, pushed before descending and popped
        // after a miss, so on success it holds the names leading to the match.
        names.push_back(child->m_name);
        if (child->findFirst(out, names, predicate, unordered, leavesOnly, minDepth, maxDepth, depth + 1))
            return true;
        names.pop_back();
    }
    return false;
}

WexoTree::Predicate WexoTree::AlwaysTrue() {
    return [](const Path&, const WexoTree&) { return true; };
}

WexoTree::Predicate WexoTree::NameEquals(std::string name) {
    return [name = std::move(name)](const Path&, const WexoTree& node) { return node.GetName() == name; };
}

WexoTree::Predicate WexoTree::TextEquals(std::string text) {
    return [text = std::move(text)](const Path&, const WexoTree& node) { return node.GetText() == text; };
}

WexoTree::Predicate WexoTree::AttrEquals(std::string name, std::string value) {
    return [name = std::move(name), value = std::move(value)](const Path&, const WexoTree& node) {
        std::string stored;
        // The lookup is made with report set, and a node without the attribute never matches.
        return node.GetAttr(stored, name, true) && stored == value;
    };
}

// --- XML text -------------------------------------------------------------------------------------

bool WexoTree::ToXML(std::string& out, bool root) const {
    // Only the root may be unnamed and is then written as "_tmp_"; on failure `out` is cut back to
    // startSize so no partial element is left. Each child starts on a new line and the text
    // follows the children, e.g. <a x="1"><b/></a> is written as "<a x=\"1\">", newline, "<b/>",
    // newline, "</a>".
    if (m_name.empty() && !root) {
        WEXO_TREE_TRACE(kTraceError, "_CnvtAndAddToXmlString() return false{m_strName is empty!");
        return false;
    }
    const size_t startSize = out.size();
    const std::string_view tag = m_name.empty() ? std::string_view("_tmp_") : std::string_view(m_name);
    out += '<';
    out += tag;
    for (const auto& [name, value] : m_attrs) {
        out += ' ';
        out += name;
        out += "=\"";
        appendEscaped(out, value);
        out += '"';
    }
    std::vector<const WexoTree*> children;
    GetChildren(children);
    if (children.empty() && m_text.empty()) {
        out += "/>";
        return true;
    }
    out += '>';
    for (const WexoTree* child : children) {
        out += '\n';
        if (!child->ToXML(out, false)) {
            out.resize(startSize);
            return false;
        }
    }
    if (m_text.empty())
        out += '\n';
    else
        appendEscaped(out, m_text);
    out += "</";
    out += tag;
    out += '>';
    return true;
}

namespace {

// Marks the result as failed with severity 2 and kXmlFailure, keeps the message, and returns false
// so callers can return it directly.
bool fail(XmlParseResult& result, std::string message) {
    WEXO_TREE_TRACE(kTraceError, "%s", message.c_str());
    result.severity = 2;
    result.code = XmlParseResult::kXmlFailure;
    result.message = std::move(message);
    return false;
}

// Fills `into` from one element. False (with `error` set) for a repeated attribute name or a document
// nested deeper than kMaxParseDepth.
bool fromElement(const pugi::xml_node& element, WexoTree& into, int depth, std::string& error) {
    // The document element is passed in at depth 1, so up to kMaxParseDepth levels of nesting are
    // accepted.
    if (depth > kMaxParseDepth) {
        error = "elements nested deeper than " + std::to_string(kMaxParseDepth) + " levels";
        return false;
    }
    into.GetName() = element.name();
    for (const pugi::xml_attribute& attr : element.attributes()) {
        // A second attribute with a name already set on this element is refused instead of
        // overwriting the first.
        if (into.FindAttr(attr.name())) {
            error =
                std::string("attribute '") + attr.name() + "' repeated in element '" + element.name() + "'";
            return false;
        }
        into.SetAttr(attr.name(), attr.value());
    }
    for (const pugi::xml_node& child : element.children()) {
        switch (child.type()) {
            case pugi::node_element: {
                WexoTree sub;
                if (!fromElement(child, sub, depth + 1, error)) return false;
                const std::string name = sub.GetName();
                into.AddChild(name, std::move(sub));
                break;
            }
            case pugi::node_pcdata:
                into.GetText() = child.value();  // of several text nodes the last one wins
                break;
            // Comments, processing instructions and CDATA inside an element are dropped; CDATA
            // text is not kept as the node's text.
            default:
                WEXO_TREE_TRACE(kTraceWarning,
                                "对于XML的节点，目前仅支持NODE_TEXT、NODE_ELEMENT！{enuType=%d}",
                                static_cast<int>(child.type()));
        }
    }
    return true;
}

}  // namespace

bool WexoTree::FromXML(XmlParseResult& result, std::string_view xml) {
    // This node is cleared before parsing and the new tree is built apart, so on any failure this
    // node is left empty and is replaced only on success.
    Clear();
    result = XmlParseResult{};
    pugi::xml_document doc;
    // As a fragment, so that text beside the document element shows up and can be refused.
    const unsigned options =
        pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_fragment;
    pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size(), options, pugi::encoding_utf8);
    if (!parsed) {
        return fail(result, std::string("XML does not parse: ") + parsed.description() + " at offset " +
                                std::to_string(parsed.offset));
    }
    pugi::xml_node root;
    for (const pugi::xml_node& node : doc.children()) {
        // Under parse_default, pugixml does not keep whitespace-only text, so only real text or
        // CDATA beside the document element triggers this.
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
            return fail(result, "XML does not parse: text outside the document element");
        if (node.type() != pugi::node_element) continue;
        if (root) return fail(result, "XML does not parse: more than one document element");
        root = node;
    }
    if (!root) return fail(result, "XML does not parse: no document element");
    WexoTree tree;
    std::string error;
    if (!fromElement(root, tree, 1, error)) return fail(result, "XML does not parse: " + error);
    *this = std::move(tree);
    return true;
}

// --- files ----------------------------------------------------------------------------------------

bool WexoTree::SaveToFile(const std::string& fileName, std::string_view key) const {
    // Writes kFileHeader followed by the XML, converts it all to GBK, encrypts it when a key is
    // given and overwrites the file. If the XML or either conversion fails, the file is not
    // touched.
    std::string text(kFileHeader);
    if (!ToXML(text, true)) {
        WEXO_TREE_TRACE(kTraceError, "ToXML(strXml) == false{}");
        return false;
    }
    std::string bytes;
    if (!Utf8ToGbk(text, bytes)) return false;  // a name or text that GBK cannot write
    if (!key.empty()) {
        std::string keyBytes;
        // The key is converted to GBK as well, so LoadFromFile must convert it the same way to
        // decrypt.
        if (!Utf8ToGbk(key, keyBytes)) return false;
        WexoEncrypt(keyBytes, kFileCipherBlockWords).Encrypt(bytes.data(), bytes.size());
    }
    return overwriteFile(fileName, bytes);
}

bool WexoTree::LoadFromFile(const std::string& fileName, std::string_view key) {
    std::string keyBytes;
    // A key GBK cannot write fails here, before the file is opened.
    if (!key.empty() && !Utf8ToGbk(key, keyBytes)) return false;
    std::string bytes;
    if (!readWholeFile(fileName, bytes)) {
        WEXO_TREE_TRACE(kTraceError, "::CreateFile Failed!{pchFileName='%s',::GetLastError()=%d}",
                        fileName.c_str(), errno);
        return false;
    }
    // Decryption comes before the cut at the first zero byte, since encrypted data may contain
    // zero bytes of its own.
    if (!keyBytes.empty()) WexoEncrypt(keyBytes, kFileCipherBlockWords).Decrypt(bytes.data(), bytes.size());
    // The text ends at the first zero byte; find returns npos when there is none and min then
    // keeps the whole buffer.
    const std::string_view xml(bytes.data(), std::min(bytes.size(), bytes.find('\0')));
    XmlParseResult result;
    // The bytes are read as GBK and turned into UTF-8 before parsing; success needs both a true
    // return and a zero result code.
    return FromXML(result, GbkToUtf8(xml)) && result.code == 0;
}

}  // namespace WexoCommon
