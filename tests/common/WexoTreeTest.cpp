/*
 * Tests the tree of named nodes with attributes and text that models an XML document. It covers
 * path splitting and lookup, child ordering by _OrderIndex or by name, the XML writer and parser,
 * typed attribute access, searching, copying and equality, and loading and saving GBK files with
 * an optional cipher key. Most tests build a tree by parsing text or by calling AddChild, then
 * compare GetChildren results through childTexts or the exact output of ToXML. The file tests work
 * in a per-test temporary folder made by TempDir and read fixtures located through dataFile.
 */
#include "common/WexoTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/Gbk.h"
#include "common/WexoEncrypt.h"

using namespace WexoCommon;
namespace fs = std::filesystem;

namespace {

std::string dataFile(const std::string& relative) {
    // The fixtures live in tests/data; accept the macro naming either that folder or a layer's folder.
    namespace fs = std::filesystem;
    const fs::path dir(WEXO_TEST_DATA_DIR);
    // Tries the path under the macro's folder first, then the same path under data two levels up.
    // If neither exists, it returns the first path so that the failed open names it.
    for (const fs::path& candidate : {dir / relative, (dir / "../../data" / relative).lexically_normal()}) {
        if (fs::exists(candidate)) return candidate.string();
    }
    return (dir / relative).string();
}

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates first, so nothing of a longer old file remains.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

WexoTree parse(std::string_view xml) {
    WexoTree tree;
    XmlParseResult result;
    EXPECT_TRUE(tree.FromXML(result, xml)) << xml << ": " << result.message;
    return tree;
}

// ToXML appends to its argument, so this helper starts from an empty string.
std::string toXml(const WexoTree& tree) {
    std::string xml;
    EXPECT_TRUE(tree.ToXML(xml));
    return xml;
}

// Renders each child as "name:text", so order and content compare in one vector. An empty name
// selects every child, and unordered switches to name order instead of _OrderIndex order.
std::vector<std::string> childTexts(WexoTree& tree, std::string_view name = {}, bool unordered = false) {
    std::vector<WexoTree*> children;
    tree.GetChildren(children, name, unordered);
    std::vector<std::string> texts;
    for (WexoTree* child : children) texts.push_back(child->GetName() + ":" + child->GetText());
    return texts;
}

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name includes the process id and test name, so tests and parallel runs never
        // share a folder. TearDown removes it with everything inside.
        m_dir = fs::temp_directory_path() / ("wexo_tree_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string path(const std::string& name) const { return (m_dir / name).string(); }
    fs::path m_dir;
};

}  // namespace

TEST(WexoTreePath, ToVectorCollapsesSeparators) {
    struct Case {
        const char* path;
        const char* separators;
        WexoTree::Path expected;
    } cases[] = {
        {"a//b/", "/", {"a", "b"}},
        {"/a//b/", "/", {"a", "b"}},
        {"///", "/", {}},
        {"", "/", {}},
        {"abc", "/", {"abc"}},
        {"a,b;;c", ",;", {"a", "b", "c"}},
        {"电信/网通", "/", {"电信", "网通"}},
        {"a/b", "", {"a/b"}},
    };
    // Runs of separators collapse and separators at either end vanish. Any character in the set
    // splits, an empty set keeps the whole text as one name, and UTF-8 names split normally.
    // Starting from "stale" shows the result replaces the vector rather than adding to it.
    for (const Case& c : cases) {
        WexoTree::Path names = {"stale"};
        ASSERT_TRUE(WexoTree::ToVector(names, c.path, c.separators)) << c.path;
        EXPECT_EQ(names, c.expected) << c.path;
    }
    WexoTree::Path names;
    // A null path or a null separator set returns false.
    EXPECT_FALSE(WexoTree::ToVector(names, nullptr, "/"));
    EXPECT_FALSE(WexoTree::ToVector(names, "a/b", nullptr));
}

TEST(WexoTreePath, FindSubTreeFollowsFirstChildOfEachName) {
    WexoTree tree = parse("<r><a><b>first</b><b>second</b></a><a><c/></a></r>");
    WexoTree* found = nullptr;
    // Each step follows the first child with that name, and an empty path yields the tree itself.
    ASSERT_TRUE(tree.FindSubTree(found, "/a/b/", "/"));
    EXPECT_EQ(found->GetText(), "first");
    ASSERT_TRUE(tree.FindSubTree(found, "", "/"));
    EXPECT_EQ(found, &tree);
    // On failure found is set to null.
    EXPECT_FALSE(tree.FindSubTree(found, "a/c", "/"));  // only the first <a> is followed
    EXPECT_EQ(found, nullptr);
    EXPECT_FALSE(tree.FindSubTree(found, nullptr, "/"));

    // FindParentTree follows every name but the last, so "a,b" lands on the first a. An empty path
    // has no last name to drop, so it fails.
    ASSERT_TRUE(tree.FindParentTree(found, "a,b", ","));
    EXPECT_EQ(found, tree.FindChild("a"));
    EXPECT_FALSE(tree.FindParentTree(found, "//", "/"));  // the empty path has no parent

    // A chain-shaped tree is a path too: its root's name first, then the names down to the leaf.
    WexoTree::Path names;
    // A tree built from a Path is a chain. Turning it back into a Path gives the root's name, then
    // each descendant's name.
    ASSERT_TRUE(WexoTree::ToVector(names, WexoTree(WexoTree::Path{"a", "b"})));
    EXPECT_EQ(names, (WexoTree::Path{"a", "b"}));
    ASSERT_TRUE(tree.FindSubTree(found, WexoTree(WexoTree::Path{"a", "b"})));
    EXPECT_EQ(found->GetText(), "first");
}

TEST(WexoTreePath, SetSubTreeAndReplaceSubTreeChildren) {
    WexoTree tree = parse("<r><a x='1'><b>old</b><b>old2</b></a></r>");
    WexoTree replacement = parse("<new y='2'><c/></new>");

    // The b under a takes the source's attributes and children but keeps the name b, and a ends up
    // with a single b.
    ASSERT_TRUE(tree.SetSubTree(replacement, "a/b", "/"));
    EXPECT_EQ(toXml(tree), "<r>\n<a x=\"1\">\n<b y=\"2\">\n<c/>\n</b>\n</a>\n</r>");
    EXPECT_FALSE(tree.SetSubTree(replacement, "missing/b", "/"));

    // Only the source's children are copied in. a keeps x='1', and the source's name and z
    // attribute are dropped.
    ASSERT_TRUE(tree.ReplaceSubTreeChildren(parse("<any z='9'><d/><e/></any>"), "a", "/"));
    EXPECT_EQ(toXml(tree), "<r>\n<a x=\"1\">\n<d/>\n<e/>\n</a>\n</r>");
    EXPECT_FALSE(tree.ReplaceSubTreeChildren(replacement, "a/zz", "/"));

    // The source may be a node of the tree itself.
    ASSERT_TRUE(tree.SetSubTree(*tree.FindChild("a"), WexoTree::Path{}));
    EXPECT_EQ(toXml(tree), "<a x=\"1\">\n<d/>\n<e/>\n</a>");
}

TEST(WexoTreeOrder, OrderIndexOrdersSiblingsOnlyWhenEveryOneHasIt) {
    struct Case {
        const char* xml;
        std::vector<std::string> expected;
    } cases[] = {
        // No index: name order, equal names in document order.
        {"<r><a>1</a><b>2</b><a>3</a></r>", {"a:1", "a:3", "b:2"}},
        // Every child indexed: index order.
        {"<r><a _OrderIndex='3'>1</a><b _OrderIndex='1'>2</b><a _OrderIndex='2'>3</a></r>",
         {"b:2", "a:3", "a:1"}},
        // One child without the index: name order for all.
        {"<r><a _OrderIndex='3'>1</a><b _OrderIndex='1'>2</b><a>3</a></r>", {"a:1", "a:3", "b:2"}},
        // Equal indexes keep name order; the value is read with atoi.
        {"<r><b _OrderIndex='5'>1</b><a _OrderIndex='5x'>2</a><c _OrderIndex='-1'>3</c></r>",
         {"c:3", "a:2", "b:1"}},
    };
    // In the last case atoi reads '5x' as 5 and '-1' as -1. So c comes first, and the two 5s fall
    // back to name order, a before b.
    for (const Case& c : cases) {
        WexoTree tree = parse(c.xml);
        EXPECT_EQ(childTexts(tree), c.expected) << c.xml;
    }

    WexoTree tree = parse(cases[1].xml);
    // unordered ignores the index and uses name order. Filtering by name keeps index order among
    // the matches.
    EXPECT_EQ(childTexts(tree, {}, true), (std::vector<std::string>{"a:1", "a:3", "b:2"}));
    EXPECT_EQ(childTexts(tree, "a"), (std::vector<std::string>{"a:3", "a:1"}));
    // The serialiser writes children in the same order.
    EXPECT_EQ(
        toXml(tree),
        "<r>\n<b _OrderIndex=\"1\">2</b>\n<a _OrderIndex=\"2\">3</a>\n<a _OrderIndex=\"3\">1</a>\n</r>");
}

TEST(WexoTreeOrder, AddChildKeepsInsertionOrderAmongEqualNamesAndSetsIndex) {
    WexoTree root("r");
    WexoTree item;
    item.GetText() = "x";
    // AddChild stores the given index as _OrderIndex on the new child, and the third b gets none.
    // So not every child is indexed, and name order applies, with equal names kept in insertion
    // order.
    root.AddChild("b", item, 2);
    root.AddChild("a", item, 1);
    WexoTree* third = root.AddChild("b", item);
    third->GetText() = "y";
    EXPECT_EQ(childTexts(root, {}, true), (std::vector<std::string>{"a:x", "b:x", "b:y"}));
    // FindChild with a name returns the first of equal names. With no name it returns the first
    // child in name order.
    EXPECT_EQ(root.FindChild("b")->GetText(), "x");
    EXPECT_EQ(root.FindChild()->GetName(), "a");
    EXPECT_EQ(*root.FindChild("a")->FindAttr("_OrderIndex"), "1");
    EXPECT_EQ(item.FindAttr("_OrderIndex"), nullptr);  // the source is not touched

    // A name removes only those children, and no name removes all of them.
    root.RemoveChildren("b");
    EXPECT_EQ(childTexts(root), (std::vector<std::string>{"a:x"}));
    root.RemoveChildren();
    EXPECT_TRUE(root.HasNoChildren());
}

TEST(WexoTreeXml, SerialiserWritesExactBytes) {
    struct Case {
        const char* what;
        std::function<WexoTree()> build;
        const char* expected;
    } cases[] = {
        {"nameless root", [] { return WexoTree(); }, "<_tmp_/>"},
        {"empty element", [] { return WexoTree("n"); }, "<n/>"},
        {"text only",
         [] {
             WexoTree t("n");
             t.GetText() = "text";
             return t;
         },
         "<n>text</n>"},
        {"children without text",
         [] {
             WexoTree t("n");
             t.AddChild("c", WexoTree());
             t.AddChild("d", WexoTree())->GetText() = "v";
             return t;
         },
         "<n>\n<c/>\n<d>v</d>\n</n>"},
        {"text after children",
         [] {
             WexoTree t("n");
             t.AddChild("c", WexoTree());
             t.GetText() = "tail";
             return t;
         },
         "<n>\n<c/>tail</n>"},
        {"escaping",
         [] {
             WexoTree t("n");
             t.SetAttr("v", "<&\"");
             t.SetAttr("w", "&lt;'>");
             t.GetText() = "a<b>&'\"c";
             return t;
         },
         "<n v=\"&lt;&amp;&quot;\" w=\"&amp;lt;&apos;&gt;\">a&lt;b&gt;&amp;&apos;&quot;c</n>"},
        {"nameless root with attributes and child",
         [] {
             WexoTree t;
             t.SetAttr("k", 1);
             t.AddChild("商户", WexoTree())->GetText() = "名称";
             return t;
         },
         "<_tmp_ k=\"1\">\n<商户>名称</商户>\n</_tmp_>"},
    };
    // ToXML appends, which is why "prefix:" must survive. A nameless root is written as _tmp_, and
    // each child starts on a new line. Text after children follows the last child directly.
    // Quotes, apostrophes, angle brackets and ampersands are escaped in both attributes and text,
    // and text that is already escaped, such as &lt;, is escaped again.
    for (const Case& c : cases) {
        std::string xml = "prefix:";
        ASSERT_TRUE(c.build().ToXML(xml)) << c.what;
        EXPECT_EQ(xml, std::string("prefix:") + c.expected) << c.what;
    }
}

TEST(WexoTreeXml, NamelessChildFailsTheWholeSerialisation) {
    WexoTree root("r");
    root.AddChild("ok", WexoTree());
    WexoTree* middle = root.AddChild("m", WexoTree());
    middle->AddChild("x", WexoTree())->GetName().clear();

    std::string xml = "keep";
    // One nameless node anywhere fails the whole serialisation, and the output string keeps what
    // it held before.
    EXPECT_FALSE(root.ToXML(xml));
    EXPECT_EQ(xml, "keep");
    // With false as the second argument even a nameless root fails, instead of being written as
    // _tmp_.
    EXPECT_FALSE(root.ToXML(xml, false) || WexoTree().ToXML(xml, false));
    // A tree that cannot be serialised leaves no file behind.
    EXPECT_FALSE(root.SaveToFile((fs::temp_directory_path() / "wexo_never_written.xml").string()));
    EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "wexo_never_written.xml"));
}

TEST(WexoTreeXml, SerialisedTreeParsesBackEqual) {
    WexoTree tree("商户");
    tree.SetAttr("名称", "A&B \"快乐\" <店>");
    tree.SetAttr("_OrderIndex", 0);
    tree.AddChild("网点", WexoTree(), 1)->SetAttr("x", "");
    WexoTree* child = tree.AddChild("网点", WexoTree(), 2);
    child->GetText() = "文本 ' & ' > <";
    child->AddChild("空", WexoTree());
    tree.GetText() = "尾";

    // (Children of equal name are inserted in document order, so the tree is built in that order.)
    WexoTree back = parse(toXml(tree));
    // Equality covers names, attributes, text and children. The round trip keeps escaped
    // characters, UTF-8 names and an empty attribute value.
    EXPECT_TRUE(back == tree);
    back.FindChild("网点")->GetText() += "!";
    EXPECT_FALSE(back == tree);
}

TEST(WexoTreeXml, ParserSkipsOtherNodesAndKeepsTheLastText) {
    WexoTree tree = parse(
        "<?xml version='1.0'?><!-- before --><r a='1'>\n"
        "  <x>first<!-- c -->second</x>\n"
        "  <y><![CDATA[ignored <b>]]></y>\n"
        "  <z><?pi data?>text &amp; &#x4E2D;&#25991; &lt;</z>\n"
        "  <w>one<inner/>two</w>\n"
        "  <v>  spaced  </v>\n"
        "</r><!-- after -->");
    // The parser skips the declaration, comments, processing instructions and CDATA. Text split by
    // a comment or a child keeps only its last run, references are decoded, and spaces inside text
    // are kept.
    EXPECT_EQ(tree.GetName(), "r");
    EXPECT_EQ(tree.GetText(), "");  // whitespace between elements is not text
    EXPECT_EQ(tree.FindChild("x")->GetText(), "second");
    EXPECT_EQ(tree.FindChild("y")->GetText(), "");
    EXPECT_TRUE(tree.FindChild("y")->HasNoChildren());
    EXPECT_EQ(tree.FindChild("z")->GetText(), "text & 中文 <");
    EXPECT_EQ(tree.FindChild("w")->GetText(), "two");
    EXPECT_EQ(tree.FindChild("v")->GetText(), "  spaced  ");
}

TEST(WexoTreeXml, MalformedTextFailsWithCode5000) {
    const char* bad[] = {
        "",
        "   ",
        "<a>",
        "<a></b>",
        "<a/><b/>",
        "text only",
        "<a/>tail",
        "<a x='1' x='2'/>",
        "<a x=1/>",
        "<a><b></a></b>",
        "<!-- only -->",
    };
    // Inputs include empty and blank text, an unclosed or mismatched tag, two roots, text outside
    // the root, a duplicate or unquoted attribute, crossed tags, and a lone comment.
    for (const char* xml : bad) {
        WexoTree tree("old");
        tree.AddChild("child", WexoTree());
        XmlParseResult result;
        EXPECT_FALSE(tree.FromXML(result, xml)) << xml;
        EXPECT_EQ(result.severity, 2) << xml;
        EXPECT_EQ(result.code, 5000) << xml;
        EXPECT_FALSE(result.message.empty()) << xml;
        // A failed parse leaves the tree empty, not as it was before.
        EXPECT_TRUE(tree == WexoTree()) << xml;
    }
    WexoTree tree;
    // A success resets a stale result to zero codes and an empty message.
    XmlParseResult result{2, 5000, "stale"};
    ASSERT_TRUE(tree.FromXML(result, "<ok/>"));
    EXPECT_EQ(result.severity, 0);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.message, "");

    // Nesting 5000 levels deep is refused with the same code, so nesting depth has a limit.
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "<d>";
    for (int i = 0; i < 5000; ++i) deep += "</d>";
    EXPECT_FALSE(tree.FromXML(result, deep));
    EXPECT_EQ(result.code, 5000);
}

TEST(WexoTreeAttr, TypedReadsAndWrites) {
    WexoTree tree("n");
    tree.SetAttr("two", "2");
    tree.SetAttr("minus", "-1");
    tree.SetAttr("abc", "abc");
    tree.SetAttr("num", " 42abc");
    tree.SetAttr("empty", "");

    struct BoolCase {
        const char* name;
        bool expected;
    } bools[] = {{"two", true}, {"minus", false}, {"abc", false}, {"num", true}, {"empty", false}};
    // A bool is read like a leading integer. Of these cases, only the positive values, "2" and "
    // 42abc", give true, and an empty value gives false but still succeeds.
    for (const BoolCase& c : bools) {
        bool value = !c.expected;
        ASSERT_TRUE(tree.GetAttr(value, c.name)) << c.name;
        EXPECT_EQ(value, c.expected) << c.name;
    }
    int i = 0;
    long l = 0;
    short s = 0;
    double d = 0;
    char ch = 'z';
    std::string text;
    // Integers take the leading number after spaces. A double of "abc" reads as 0 and still
    // succeeds, a char takes the first character, and a string gets the raw value.
    EXPECT_TRUE(tree.GetAttr(i, "num") && i == 42);
    EXPECT_TRUE(tree.GetAttr(l, "minus") && l == -1);
    EXPECT_TRUE(tree.GetAttr(s, "two") && s == 2);
    EXPECT_TRUE(tree.GetAttr(d, "abc") && d == 0.0);
    EXPECT_TRUE(tree.GetAttr(ch, "abc") && ch == 'a');
    EXPECT_TRUE(tree.GetAttr(text, "num") && text == " 42abc");

    // Missing: false, value untouched.
    i = 7;
    text = "kept";
    EXPECT_FALSE(tree.GetAttr(i, "missing", true));
    EXPECT_FALSE(tree.GetAttr(text, "missing"));
    EXPECT_EQ(i, 7);
    EXPECT_EQ(text, "kept");

    tree.SetAttr("i", -12);
    tree.SetAttr("l", 1234567890L);
    tree.SetAttr("t", true);
    tree.SetAttr("f", false);
    tree.SetAttr("c", 'Q');
    tree.SetAttr("d", 2.5);
    tree.SetAttr("i", 13);  // replaces
    // Bools are stored as 1 and 0, a double is stored with six decimals, and setting an existing
    // name replaces its value.
    const std::pair<const char*, const char*> stored[] = {
        {"i", "13"}, {"l", "1234567890"}, {"t", "1"}, {"f", "0"}, {"c", "Q"}, {"d", "2.500000"}};
    for (auto [name, value] : stored) EXPECT_EQ(*tree.FindAttr(name), value) << name;
    EXPECT_TRUE(tree.GetAttr(d, "d") && d == 2.5);

    tree.RemoveAttrs("i");
    EXPECT_EQ(tree.FindAttr("i"), nullptr);
    WexoTree other("o");
    // The name list splits on either separator character. Names that are present are copied, and
    // missing ones are skipped without failing.
    ASSERT_TRUE(other.CopyAttrsNamed(tree, "t, c,missing", ", "));
    EXPECT_EQ(other.GetAttrs(), (WexoTree::Attrs{{"c", "Q"}, {"t", "1"}}));
    tree.RemoveAttrs();
    EXPECT_TRUE(tree.GetAttrs().empty());
}

TEST(WexoTreeSearch, FindFirstHonoursDepthLeavesAndOrder) {
    WexoTree tree = parse(
        "<r><b _OrderIndex='1'><hit>deep</hit></b><a _OrderIndex='2'><hit>a</hit></a><hit "
        "_OrderIndex='3'>top</hit></r>");
    WexoTree* found = nullptr;
    WexoTree::Path names = {"stale"};

    // The search is depth first in child order, and names receives the path from the tree's
    // children down to the hit.
    ASSERT_TRUE(tree.FindFirst(found, names, WexoTree::NameEquals("hit")));
    EXPECT_EQ(found->GetText(), "deep");  // children in _OrderIndex order, depth first
    EXPECT_EQ(names, (WexoTree::Path{"b", "hit"}));

    // The fourth argument switches to name order, so a/hit comes before b/hit.
    ASSERT_TRUE(tree.FindFirst(found, names, WexoTree::NameEquals("hit"), true));
    EXPECT_EQ(found->GetText(), "a");  // name order: a, b, hit

    // The last two arguments bound the depth. Depth 0 to 1 excludes the two-level hits and finds
    // the direct child.
    ASSERT_TRUE(tree.FindFirst(found, names, WexoTree::NameEquals("hit"), false, false, 0, 1));
    EXPECT_EQ(found->GetText(), "top");
    EXPECT_EQ(names, (WexoTree::Path{"hit"}));

    // On failure found is null and names is emptied.
    EXPECT_FALSE(tree.FindFirst(found, names, WexoTree::TextEquals("deep"), false, false, 0, 1));
    EXPECT_EQ(found, nullptr);
    EXPECT_TRUE(names.empty());

    ASSERT_TRUE(tree.FindFirst(found, names, WexoTree::AttrEquals("_OrderIndex", "2")));
    EXPECT_EQ(found->GetName(), "a");
    // A minimum depth of 1 skips the root, which AlwaysTrue would otherwise match, so the first
    // child b is found.
    ASSERT_TRUE(tree.FindFirst(found, names, WexoTree::AlwaysTrue(), false, false, 1));
    EXPECT_EQ(found->GetName(), "b");
    // The fifth argument accepts leaves only, so the first leaf, b/hit, is found.
    ASSERT_TRUE(tree.FindFirst(found, names, WexoTree::AlwaysTrue(), false, true));
    EXPECT_EQ(names, (WexoTree::Path{"b", "hit"}));
}

TEST(WexoTreeCopy, CopiesAreDeepAndEqualityNeedsTheSameChildContainer) {
    WexoTree original = parse("<r a='1'><c><d>x</d></c></r>");
    // The copy owns its own subtree, so changing it leaves the original as it was.
    WexoTree copy(original);
    EXPECT_TRUE(copy == original);
    copy.FindChild("c")->FindChild("d")->GetText() = "changed";
    EXPECT_EQ(original.FindChild("c")->FindChild("d")->GetText(), "x");

    copy = copy;                  // self-assignment keeps the tree
    // Assigning from one of its own descendants works, and the tree becomes that node.
    copy = *copy.FindChild("c");  // assignment from a node of the tree itself
    EXPECT_EQ(toXml(copy), "<c>\n<d>changed</d>\n</c>");

    WexoTree emptied("r");
    emptied.AddChild("c", WexoTree());
    emptied.RemoveChildren();
    EXPECT_TRUE(emptied.HasNoChildren());
    // Equality also tells a node whose children were all removed from one that never had any.
    EXPECT_FALSE(emptied == WexoTree("r"));  // an emptied container still differs from none

    WexoTree left("l"), right("r");
    left.AddChild("x", WexoTree());
    // Only the child containers change places, and the names stay.
    left.SwapChildren(right);
    EXPECT_TRUE(left.HasNoChildren());
    EXPECT_NE(right.FindChild("x"), nullptr);

    // Clear returns the tree to the default-constructed state.
    original.Clear();
    EXPECT_TRUE(original == WexoTree());
}

using WexoTreeFile = TempDir;

TEST_F(WexoTreeFile, ChineseIspDocumentRoundTripsByteForByte) {
    const std::string fixture = dataFile("xml/isp_chinese.xml");
    WexoTree isp;
    ASSERT_TRUE(isp.LoadFromFile(fixture)) << fixture;
    EXPECT_EQ(isp.GetName(), "网络列表");

    std::vector<const WexoTree*> entries;
    // as_const picks the const overload, which fills a vector of const pointers.
    std::as_const(isp).GetChildren(entries);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0]->GetName(), "移动");
    EXPECT_EQ(entries[0]->GetText(), "移动 <备用> \"线路\" & '测试'");
    EXPECT_EQ(entries[1]->GetName(), "电信");
    EXPECT_EQ(*entries[1]->FindAttr("UPLOAD_URL"), "/upload/photo.jsp?shop=1&amp=2");
    EXPECT_EQ(entries[3]->GetName(), "Local");
    int port = 0;
    EXPECT_TRUE(entries[2]->GetAttr(port, "TABLE_DATA_SERVER_PORT") && port == 9002);
    const WexoTree* entry = nullptr;
    ASSERT_TRUE(isp.FindSubTree(entry, "电信", ","));
    EXPECT_EQ(entry->GetText(), "电信线路");

    // On disk the names are GBK: 网络列表 right after the header.
    const std::string bytes = readBytes(fixture);
    // The file starts with the 58-byte kFileHeader, followed by the root tag in GBK. Saving the
    // loaded tree reproduces the file exactly, header included.
    EXPECT_EQ(bytes.substr(0, 58), WexoTree::kFileHeader);
    EXPECT_EQ(bytes.substr(58, 9), "<\xCD\xF8\xC2\xE7\xC1\xD0\xB1\xED");

    ASSERT_TRUE(isp.SaveToFile(path("isp.xml")));
    EXPECT_EQ(readBytes(path("isp.xml")), bytes);
}

TEST_F(WexoTreeFile, HandWrittenGbkFileLoads) {
    WexoTree isp;
    // A hand-edited GBK file loads with its names and text available as UTF-8.
    ASSERT_TRUE(isp.LoadFromFile(dataFile("xml/isp_handwritten.xml")));
    EXPECT_EQ(isp.GetName(), "ISP");
    EXPECT_EQ(childTexts(isp),
              (std::vector<std::string>{"Local:本机 & 测试", "电信:电信线路", "网通:网通线路"}));
    int port = 0;
    EXPECT_TRUE(isp.FindChild("电信")->GetAttr(port, "TABLE_DATA_SERVER_PORT") && port == 9001);
}

TEST_F(WexoTreeFile, SavingOverALongerFileLeavesNoTail) {
    writeBytes(path("t.xml"), std::string(10000, 'x'));
    WexoTree tree("短");
    // The save truncates, so none of the 10000 old bytes remain after the short document.
    ASSERT_TRUE(tree.SaveToFile(path("t.xml")));
    EXPECT_EQ(readBytes(path("t.xml")), std::string(WexoTree::kFileHeader) + "<\xB6\xCC/>");
}

TEST_F(WexoTreeFile, FailedLoadsAndSaves) {
    WexoTree tree("keep");
    tree.SetAttr("a", 1);
    // A missing file or a folder fails, and the tree is left untouched.
    EXPECT_FALSE(tree.LoadFromFile(path("missing.xml")));
    EXPECT_FALSE(tree.LoadFromFile(m_dir.string()));  // a folder
    EXPECT_EQ(toXml(tree), "<keep a=\"1\"/>");

    // A malformed file, unlike those, leaves the tree empty, just as FromXML does.
    EXPECT_FALSE(tree.LoadFromFile(dataFile("xml/malformed.xml")));
    EXPECT_TRUE(tree == WexoTree());

    // A text GBK cannot write fails the save and leaves the old file alone.
    writeBytes(path("old.xml"), "old content");
    WexoTree emoji("n");
    emoji.GetText() = "smile \xF0\x9F\x98\x80";
    EXPECT_FALSE(emoji.SaveToFile(path("old.xml")));
    EXPECT_EQ(readBytes(path("old.xml")), "old content");

    // A folder that does not exist fails the save.
    EXPECT_FALSE(WexoTree("n").SaveToFile(path("no/such/folder/x.xml")));

    // Bytes after a zero byte are not part of the document.
    writeBytes(path("nul.xml"), std::string("<a>x</a>\0garbage<", 18));
    ASSERT_TRUE(tree.LoadFromFile(path("nul.xml")));
    EXPECT_EQ(toXml(tree), "<a>x</a>");
}

TEST_F(WexoTreeFile, KeyEnciphersTheWholeGbkFile) {
    // A fixture enciphered by an independent implementation of the cipher with the key 收银密钥.
    WexoTree fromFixture;
    ASSERT_TRUE(fromFixture.LoadFromFile(dataFile("xml/isp_chinese_key.xml"), "收银密钥"));
    WexoTree plain;
    ASSERT_TRUE(plain.LoadFromFile(dataFile("xml/isp_chinese.xml")));
    EXPECT_TRUE(fromFixture == plain);
    WexoTree wrong;
    // Both a wrong key and no key fail to load the enciphered file.
    EXPECT_FALSE(wrong.LoadFromFile(dataFile("xml/isp_chinese_key.xml"), "别的密钥"));
    EXPECT_FALSE(wrong.LoadFromFile(dataFile("xml/isp_chinese_key.xml")));

    // A document of several 1024-word blocks: the enciphered file is the plain file through the cipher.
    WexoTree big("根");
    for (int i = 0; i < 400; ++i) big.AddChild("项目" + std::to_string(i), WexoTree(), i)->GetText() = "内容";
    ASSERT_TRUE(big.SaveToFile(path("plain.xml")));
    ASSERT_TRUE(big.SaveToFile(path("enc.xml"), "收银密钥"));
    std::string expected = readBytes(path("plain.xml"));
    // With 1024-word (4096-byte) blocks, this is more than three full blocks.
    ASSERT_GT(expected.size(), 3u * 4096);
    std::string gbkKey;
    // The key is converted to GBK before it reaches the cipher. The whole file, header included,
    // is then enciphered with 1024-word blocks.
    ASSERT_TRUE(Utf8ToGbk("收银密钥", gbkKey));
    WexoEncrypt(gbkKey, 1024).Encrypt(expected.data(), expected.size());
    EXPECT_EQ(readBytes(path("enc.xml")), expected);

    WexoTree back;
    // Loading with the same key restores a tree equal to the one saved.
    ASSERT_TRUE(back.LoadFromFile(path("enc.xml"), "收银密钥"));
    EXPECT_TRUE(back == big);
}
