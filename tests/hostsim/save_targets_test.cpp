// Where `run --save DIR` writes the documents a run changed: inside DIR, at their places below
// the scenario's folder, never onto another document's file, never two onto one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostsim/program/program.h"

namespace hostsim {
namespace {

struct TargetCase {
    const char* name;
    std::string dir;
    std::vector<SaveRequest> docs;
    std::vector<std::string> others;  // open files that did not change
    std::vector<std::string> targets;  // "" where a document is not saved
    std::vector<std::string> refusals;
};
void PrintTo(const TargetCase& c, std::ostream* os) {
    *os << c.name;
}

class SaveTargets : public ::testing::TestWithParam<TargetCase> {};

TEST_P(SaveTargets, AreInsideTheFolderAndOnNoOtherFile) {
    const TargetCase& c = GetParam();
    std::vector<std::string> sources = c.others;
    for (const SaveRequest& d : c.docs) sources.push_back(d.path);
    auto got = saveTargets("/w/s", c.dir, c.docs, sources);
    ASSERT_EQ(got.size(), c.docs.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].path, c.targets[i]);
        EXPECT_EQ(got[i].refusal, c.refusals.empty() ? "" : c.refusals[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SaveTargets,
    ::testing::Values(
        TargetCase{"BelowTheFolder", "/w/out", {{"/w/s/docs/a.hdoc", ""}}, {}, {"/w/out/docs/a.hdoc"}, {}},
        TargetCase{"ARelativeFolderStaysRelative", "out", {{"/w/s/a.hdoc", ""}}, {}, {"out/a.hdoc"}, {}},
        TargetCase{"ElsewhereByItsFileName", "/w/out", {{"/w/p/a.hdoc", ""}}, {}, {"/w/out/a.hdoc"}, {}},
        // Normalised before it is compared: below the folder only in its letters.
        TargetCase{"ClimbingOutThroughNamedFolders", "/w/out",
                   {{"/w/s/a/b/../../../outside/victim.hdoc", ""}}, {}, {"/w/out/victim.hdoc"}, {}},
        TargetCase{"DotsBelowTheFolder", "/w/out", {{"/w/s/./x/../docs//a.hdoc", ""}}, {},
                   {"/w/out/docs/a.hdoc"}, {}},
        TargetCase{"InPlace", "/w/s", {{"/w/s/docs/a.hdoc", ""}}, {}, {"/w/s/docs/a.hdoc"}, {}},
        TargetCase{"UntitledByItsName", "/w/out", {{"", "Untitled1.hdoc"}}, {}, {"/w/out/Untitled1.hdoc"}, {}},
        TargetCase{"UntitledNamedOutOfTheFolder",
                   "/w/out",
                   {{"", "../../etc/x.hdoc"}},
                   {},
                   {""},
                   {"cannot save ../../etc/x.hdoc: its place, /etc/x.hdoc, is not inside /w/out; it is not saved"}},
        TargetCase{"OntoAnotherDocumentsFile",
                   "/w/s/chapters",
                   {{"/w/p/a.hdoc", ""}},
                   {"/w/s/chapters/a.hdoc"},
                   {""},
                   {"cannot save /w/p/a.hdoc: its place, /w/s/chapters/a.hdoc, is the file of another "
                    "document; it is not saved"}},
        TargetCase{"TwoOntoOne",
                   "/w/out",
                   {{"/w/p/a.hdoc", ""}, {"/w/s/b.hdoc", ""}, {"/w/q/a.hdoc", ""}},
                   {},
                   {"", "/w/out/b.hdoc", ""},
                   {"cannot save /w/p/a.hdoc and /w/q/a.hdoc: all would be saved as /w/out/a.hdoc; "
                    "none is saved",
                    "", ""}}),
    [](const ::testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hostsim
