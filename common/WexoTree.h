// WexoTree: the in-memory XML document of the foundation library.
//
// A node has a name, string attributes (at most one value per name), an ordered multimap of children
// and a text. All texts are UTF-8 in memory; files on disk are GBK.
//
// Children are kept ordered by name (byte-wise comparison of the names' GBK form); children of equal
// name keep their insertion order. Document order between differently named children is not kept; the
// attribute "_OrderIndex" (a decimal integer) restores it: GetChildren lists the selected children by
// ascending _OrderIndex when every one of them has it, and in name order otherwise.
//
// Attributes are listed and written in the byte order of their names; nothing may rely on that order.
//
// Paths are a list of child names, or a string cut into names at any of a set of separator characters
// (see ToVector), or a chain-shaped tree (see ToVector(Path&, const WexoTree&)).
//
// A single tree is not safe for concurrent use; distinct trees may be used by distinct threads.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace WexoCommon {

// Outcome of FromXML: severity 0 and code 0 on success; severity 2 and code 5000 when the text is not a
// well-formed document, with a message saying why.
struct XmlParseResult {
    static constexpr int kXmlFailure = 5000;
    int severity = 0;
    int code = 0;
    std::string message;
};

class WexoTree {
public:
    using Path = std::vector<std::string>;
    using Attrs = std::map<std::string, std::string, std::less<>>;
    // Receives the names from below the search's start node down to `node`, and the node itself.
    using Predicate = std::function<bool(const Path& names, const WexoTree& node)>;

    static constexpr const char* kOrderIndex = "_OrderIndex";
    // Written before the XML text in every file.
    static constexpr std::string_view kFileHeader =
        "<?xml version=\"1.0\" encoding=\"GB2312\" standalone=\"yes\" ?>\n";

    WexoTree();
    explicit WexoTree(std::string name);
    // A chain: the root takes the first name, each further name becomes the only child of the previous.
    explicit WexoTree(const Path& chain);
    WexoTree(const WexoTree& other);             // deep copy
    WexoTree& operator=(const WexoTree& other);  // deep copy; the source may be a node of this tree
    WexoTree(WexoTree&& other) noexcept;
    WexoTree& operator=(WexoTree&& other) noexcept;
    ~WexoTree();

    // Name, attributes, text and children (recursively) equal. A node without a child container (never
    // had children) equals only a node without one.
    bool operator==(const WexoTree& other) const;

    std::string& GetName() { return m_name; }
    const std::string& GetName() const { return m_name; }
    std::string& GetText() { return m_text; }
    const std::string& GetText() const { return m_text; }

    // Empties name and text and removes attributes and children.
    void Clear();

    // --- attributes -------------------------------------------------------------------------------
    void SetAttr(std::string_view name, std::string_view value);
    void SetAttr(std::string_view name, const char* value) { SetAttr(name, std::string_view(value)); }
    void SetAttr(std::string_view name, const std::string& value) { SetAttr(name, std::string_view(value)); }
    void SetAttr(std::string_view name, int value);     // "%d"
    void SetAttr(std::string_view name, long value);    // "%ld"
    void SetAttr(std::string_view name, bool value);    // "1" or "0"
    void SetAttr(std::string_view name, char value);    // a one-character string
    void SetAttr(std::string_view name, double value);  // "%f"

    // The stored value, or null.
    std::string* FindAttr(std::string_view name);
    const std::string* FindAttr(std::string_view name) const;

    // Typed reads; false (value untouched) when the attribute is missing. bool: atol(value) > 0;
    // char: first byte (0 for an empty value); short, int: atoi; long: atol; double: atof.
    // `report` emits a diagnostic for a missing attribute.
    [[nodiscard]] bool GetAttr(std::string& value, std::string_view name, bool report = false) const;
    [[nodiscard]] bool GetAttr(bool& value, std::string_view name, bool report = false) const;
    [[nodiscard]] bool GetAttr(char& value, std::string_view name, bool report = false) const;
    [[nodiscard]] bool GetAttr(short& value, std::string_view name, bool report = false) const;
    [[nodiscard]] bool GetAttr(int& value, std::string_view name, bool report = false) const;
    [[nodiscard]] bool GetAttr(long& value, std::string_view name, bool report = false) const;
    [[nodiscard]] bool GetAttr(double& value, std::string_view name, bool report = false) const;

    // Removes that attribute, or every attribute when the name is empty.
    void RemoveAttrs(std::string_view name = {});
    void GetAttrs(Attrs& out) const { out = m_attrs; }
    const Attrs& GetAttrs() const { return m_attrs; }
    void SetAttrs(const Attrs& attrs) { m_attrs = attrs; }
    void CopyAttrs(const WexoTree& source) { m_attrs = source.m_attrs; }
    // Copies from the source the attributes named in the list `names` (cut with ToVector); false when
    // the list cannot be cut.
    [[nodiscard]] bool CopyAttrsNamed(const WexoTree& source, const char* names, const char* separators);

    // --- children ---------------------------------------------------------------------------------
    // Inserts a deep copy of `tree` named `name` (after the existing children of that name) and returns
    // it; the overload with an order index also sets _OrderIndex on the copy.
    WexoTree* AddChild(std::string_view name, const WexoTree& tree);
    WexoTree* AddChild(std::string_view name, WexoTree&& tree);  // moves `tree` in instead of copying
    WexoTree* AddChild(std::string_view name, const WexoTree& tree, int orderIndex);

    // The first child of that name, or the first child of all when the name is empty; null when none.
    WexoTree* FindChild(std::string_view name = {});
    const WexoTree* FindChild(std::string_view name = {}) const;

    // The children of that name (all when empty), ordered by _OrderIndex when `unordered` is false and
    // every selected child has one, else in name order. `out` is cleared first. The pointers are valid
    // until the tree changes.
    void GetChildren(std::vector<WexoTree*>& out, std::string_view name = {}, bool unordered = false);
    void GetChildren(std::vector<const WexoTree*>& out, std::string_view name = {},
                     bool unordered = false) const;

    // Removes the children of that name, or all children when the name is empty.
    void RemoveChildren(std::string_view name = {});
    bool HasNoChildren() const;
    void SwapChildren(WexoTree& other) noexcept;

    // --- paths ------------------------------------------------------------------------------------
    // Cuts `path` at every character found in `separators`; runs of separators count as one, leading
    // and trailing ones give no empty names. False when either argument is null.
    [[nodiscard]] static bool ToVector(Path& out, const char* path, const char* separators);
    // The names of a chain-shaped tree: the root's name (when not empty) and the names down to the
    // first leaf. False when the tree has no leaf to reach.
    [[nodiscard]] static bool ToVector(Path& out, const WexoTree& chain);

    // The node at the path below this one (this node for an empty path); `out` is null and the result
    // false when a step is missing.
    [[nodiscard]] bool FindSubTree(WexoTree*& out, const Path& path);
    [[nodiscard]] bool FindSubTree(const WexoTree*& out, const Path& path) const;
    [[nodiscard]] bool FindSubTree(WexoTree*& out, const char* path, const char* separators);
    [[nodiscard]] bool FindSubTree(const WexoTree*& out, const char* path, const char* separators) const;
    [[nodiscard]] bool FindSubTree(WexoTree*& out, const WexoTree& chain);

    // The parent of the node at the path; false for an empty path.
    [[nodiscard]] bool FindParentTree(WexoTree*& out, const char* path, const char* separators);

    // Replaces the node at the path by a copy of `source`: every child of the parent with the path's
    // last name is removed and one copy added under that name. An empty path assigns this whole node.
    // False when the parent is missing.
    [[nodiscard]] bool SetSubTree(const WexoTree& source, const Path& path);
    [[nodiscard]] bool SetSubTree(const WexoTree& source, const char* path, const char* separators);

    // Replaces the children of the node at the path by copies of the source's children; the node keeps
    // its name, attributes and text. False when the node is missing.
    [[nodiscard]] bool ReplaceSubTreeChildren(const WexoTree& source, const Path& path);
    [[nodiscard]] bool ReplaceSubTreeChildren(const WexoTree& source, const char* path,
                                              const char* separators);

    // Depth-first search from this node (depth 0). A node at depth >= minDepth (and, with leavesOnly,
    // without children) is tested with the predicate; the first match ends the search. Nodes deeper
    // than maxDepth (when maxDepth >= 0) are not visited. Children are visited in GetChildren order.
    // On success `out` is the match and `names` the child names from below this node down to it.
    [[nodiscard]] bool FindFirst(WexoTree*& out, Path& names, const Predicate& predicate,
                                 bool unordered = false, bool leavesOnly = false, int minDepth = 0,
                                 int maxDepth = -1);

    static Predicate AlwaysTrue();
    static Predicate NameEquals(std::string name);
    static Predicate TextEquals(std::string text);
    // The attribute `name` exists and reads as `value`.
    static Predicate AttrEquals(std::string name, std::string value);

    // --- XML text and files -----------------------------------------------------------------------
    // Appends this node as XML text: no indentation, each child on its own line, the text after the
    // children, attribute values and text escaped. A root (`root` true) with an empty name is written as
    // "_tmp_"; a node with an empty name elsewhere makes the whole call fail.
    [[nodiscard]] bool ToXML(std::string& out, bool root = true) const;

    // Replaces this tree by the document element of `xml`. Comments, CDATA sections and processing
    // instructions are skipped; whitespace-only text is ignored; of several text nodes the last one
    // wins. On failure the tree is left empty and `result` holds code 5000.
    [[nodiscard]] bool FromXML(XmlParseResult& result, std::string_view xml);

    // Writes kFileHeader and the XML text in GBK, enciphered as a whole with WexoEncrypt (1024-word
    // blocks, the key's GBK bytes) when `key` is not empty. Overwrites the file in place and cuts off
    // any older, longer content. False when a name or text cannot be written in GBK, when the file
    // cannot be opened or the write fails.
    [[nodiscard]] bool SaveToFile(const std::string& fileName, std::string_view key = {}) const;

    // Reads a file written by SaveToFile (or any GBK XML file when `key` is empty). A missing file
    // fails without touching the tree; text that does not parse fails and leaves the tree empty.
    [[nodiscard]] bool LoadFromFile(const std::string& fileName, std::string_view key = {});

private:
    struct ChildMap;  // the ordered multimap of children

    bool findFirst(WexoTree*& out, Path& names, const Predicate& predicate, bool unordered, bool leavesOnly,
                   int minDepth, int maxDepth, int depth);

    std::string m_name;
    Attrs m_attrs;
    std::unique_ptr<ChildMap> m_children;  // null until the first child is added
    std::string m_text;
};

}  // namespace WexoCommon
