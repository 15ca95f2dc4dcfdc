// "zeldcam items": the plug-in's items of each camera through the host stand-in, values set and
// kept by the driver for the next run, a save loaded back into a camera that moved on, and
// refusals that change nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <unistd.h>

#include "apps/zeldcam/items_command.h"

namespace zeldcam::app {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh directory named after the process id. Runs within one test share the
// state kept under dir_/state, so a later Run sees what an earlier Set or Load left there, and
// TearDown removes it all.
class ItemsCommand : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zeldcam-items-" + std::to_string(::getpid()));
        // Clearing before creating removes anything left by an earlier process that had the same
        // id.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Both streams are emptied first, so out_ and err_ hold only this call's output. The return
    // value is RunItems's exit status, and the camera list defaults to color-f7 alone.
    int Run(ItemsRequest request, std::vector<std::string> cameras = {"color-f7"}) {
        out_.str("");
        err_.str("");
        GlobalOptions global;
        global.cameras = std::move(cameras);
        global.stateDir = (dir_ / "state").string();
        return RunItems(global, request, out_, err_);
    }
    // Each assignment is ITEM.ELEMENT=value, optionally with a kind as a third part. They go to
    // the default camera in a single run.
    int Set(std::vector<std::string> assignments) {
        return Run({.action = ItemsAction::Set, .assignments = std::move(assignments)});
    }
    // Every camera's items as `items --json` shows them.
    nlohmann::json List(std::vector<std::string> cameras = {"color-f7"}) {
        // A non-zero status is reported with err_ attached, but parsing still goes ahead on
        // whatever out_ holds.
        EXPECT_EQ(Run({.json = true}, std::move(cameras)), 0) << err_.str();
        return nlohmann::json::parse(out_.str());
    }
    // One interface of the first camera's items, found by path and kind.
    static nlohmann::json Interface(const nlohmann::json& list, const std::string& path,
                                    const std::string& kind) {
        // Only cameras[0] is searched, and the path test sits inside the interface loop. The first
        // interface of the asked kind on an element with that path is returned.
        for (const auto& item : list["cameras"][0]["items"])
            for (const auto& element : item["elements"])
                for (const auto& itf : element["interfaces"])
                    if (element["path"] == path && itf["kind"] == kind)
                        return itf;
        // The failure is non-fatal and an empty JSON value comes back, so the caller's comparison
        // fails visibly instead of the test stopping here.
        ADD_FAILURE() << "no " << kind << " of " << path;
        return {};
    }
    std::string File(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
    std::ostringstream out_, err_;
};

TEST_F(ItemsCommand, ShowsWhatEachCameraOffersWithUnits) {
    // Cameras are listed in the order asked, and each expectation below indexes into that order.
    const nlohmann::json list = List({"color-f7", "yuv-fixed", "mono-fixed", "bin-f7"});
    ASSERT_EQ(list["cameras"].size(), 4u);
    const auto& colour = list["cameras"][0]["items"];
    ASSERT_EQ(colour.size(), 2u);
    EXPECT_EQ(colour[0]["name"], "Exposure");
    EXPECT_EQ(colour[1]["name"], "Gain");
    const auto seconds = Interface(list, "Exposure.Value", "AbsoluteValue");
    EXPECT_EQ(seconds["unit"], "sec");
    EXPECT_EQ(seconds["scale"], 2);
    EXPECT_EQ(Interface(list, "Gain.Value", "AbsoluteValue")["unit"], "dB");
    EXPECT_EQ(Interface(list, "Exposure.Auto Max Value", "Range")["max"], 10000);
    EXPECT_TRUE(list["cameras"][1]["items"].empty()) << "yuv-fixed: no seconds, no decibels";
    EXPECT_TRUE(list["cameras"][2]["items"].empty()) << "mono-fixed: not the maker's camera";
    EXPECT_EQ(list["cameras"][3]["items"].size(), 2u);
}

TEST_F(ItemsCommand, ASavedTextBringsTheCameraBackInALaterRun) {
    ASSERT_EQ(Set({"Gain.Value=12.5", "Exposure.Value=0.02", "Exposure.Auto Max Value=0.3"}), 0)
        << err_.str();
    ASSERT_EQ(Run({.action = ItemsAction::Save, .file = File("camera.xml")}), 0) << err_.str();
    ASSERT_EQ(Run({.action = ItemsAction::Save, .file = File("gain.xml"), .item = "Gain"}), 0) << err_.str();
    std::ifstream gainText(File("gain.xml"));
    std::string firstLine;
    std::getline(gainText, firstLine);
    // The single-item save starts with the item element itself, tab-indented, with no enclosing
    // items element.
    EXPECT_EQ(firstLine, "\t<item guid=\"{669781B6-4DBC-4858-AE70-FAF15F136010}\" name=\"Gain\">")
        << "one item is the plug-in's own text";

    // The camera moves on, in runs of its own: automatic modes and other values.
    ASSERT_EQ(Set({"Gain.Value=3", "Exposure.Auto Max Value=0.9", "Gain.Auto=on", "Exposure.Auto=on"}), 0)
        << err_.str();
    // This checks that the switch really went on, so the false read after the load is the load's
    // doing.
    EXPECT_EQ(Interface(List(), "Gain.Auto", "Switch")["value"], true);

    ASSERT_EQ(Run({.action = ItemsAction::Load, .file = File("camera.xml")}), 0) << err_.str();
    const nlohmann::json after = List();
    EXPECT_EQ(Interface(after, "Gain.Value", "AbsoluteValue")["value"], 12.5);
    EXPECT_EQ(Interface(after, "Gain.Auto", "Switch")["value"], false);
    // The comparison is exact: the listed value is the float the camera holds, and it must survive
    // writing and reading back unchanged.
    EXPECT_EQ(Interface(after, "Exposure.Value", "AbsoluteValue")["value"], 0.02) << "the float the camera holds, as written";
    EXPECT_EQ(Interface(after, "Exposure.Auto", "Switch")["value"], false);
    EXPECT_EQ(Interface(after, "Exposure.Auto Max Value", "AbsoluteValue")["value"], 0.3);

    // One item's text loads into that item alone.
    ASSERT_EQ(Set({"Gain.Value=20"}), 0);
    // gain.xml holds only Gain, so this load must bring Gain.Value back from 20 to 12.5 and touch
    // nothing else.
    ASSERT_EQ(Run({.action = ItemsAction::Load, .file = File("gain.xml")}), 0) << err_.str();
    EXPECT_EQ(Interface(List(), "Gain.Value", "AbsoluteValue")["value"], 12.5);
}

TEST_F(ItemsCommand, RefusalsSayWhyAndChangeNothing) {
    ASSERT_EQ(Set({"Gain.Value=12.5"}), 0) << err_.str();
    const nlohmann::json before = List();
    std::ofstream(File("broken.xml")) << "<items><item guid=";
    std::ofstream(File("other.xml"))
        << "<item guid=\"{00000000-0000-0000-0000-000000000001}\" name=\"Zoom\">\n"
           "</item>\n";
    // A valid Gain item beside an unknown one: the whole file is refused, so Gain.Value stays 12.5
    // rather than becoming 1.
    std::ofstream(File("mixed.xml"))
        << "<items>\n"
           "<item guid=\"{669781B6-4DBC-4858-AE70-FAF15F136010}\" name=\"Gain\">\n"
           "<element guid=\"{AE39A51E-0401-418C-BDE0-D945339E1598}\" name=\"Value\">\n"
           "<itf guid=\"{B49CBABF-076B-444A-98B0-017AD9DD9FC5}\" value=\"1.\" />\n"
           "</element></item>\n"
           "<item guid=\"{00000000-0000-0000-0000-000000000001}\" name=\"Zoom\"/>\n"
           "</items>\n";
    // Each case pairs a trace label and a request with a substring that err_ must contain. Several
    // cases put a valid assignment first, which shows that checking happens before anything is
    // applied.
    const struct {
        const char* what;
        ItemsRequest request;
        const char* message;
    } cases[] = {
        {"malformed XML", {.action = ItemsAction::Load, .file = File("broken.xml")}, "not well-formed XML"},
        {"another item", {.action = ItemsAction::Load, .file = File("other.xml")}, "no item {00000000"},
        {"a known item beside an unknown one",
         {.action = ItemsAction::Load, .file = File("mixed.xml")},
         "Zoom"},
        {"no file", {.action = ItemsAction::Load, .file = File("missing.xml")}, "cannot read"},
        {"no such camera",
         {.action = ItemsAction::Load, .file = File("other.xml"), .node = 3},
         "no camera 3"},
        {"unknown item",
         {.action = ItemsAction::Set, .assignments = {"Gain.Value=1", "Zoom.Value=2"}},
         "no item \"Zoom\""},
        {"unknown element",
         {.action = ItemsAction::Set, .assignments = {"Gain.Colour=2"}},
         "no element \"Colour\""},
        {"unknown kind",
         {.action = ItemsAction::Set, .assignments = {"Gain.Value.Knob=2"}},
         "no interface kind"},
        {"not a number",
         {.action = ItemsAction::Set, .assignments = {"Gain.Value=1", "Gain.Value=loud"}},
         "not a finite"},
        {"not a switch", {.action = ItemsAction::Set, .assignments = {"Gain.Auto=maybe"}}, "not on or off"},
        {"no equals sign", {.action = ItemsAction::Set, .assignments = {"Gain.Value"}}, "ITEM.ELEMENT"},
        {"a value beyond the camera's numbers",
         {.action = ItemsAction::Set, .assignments = {"Gain.Value=1e300"}},
         "1e300 is out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Run(c.request), kItemsRefused);
        // This check must come before List, because List calls Run, and Run empties err_.
        EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
        EXPECT_EQ(List(), before);
    }
}

TEST_F(ItemsCommand, AValueUnderAutomaticControlIsRefusedAfterWhatCameBefore) {
    // Unlike the cases above, this refusal comes while applying. Gain.Auto=on has already taken
    // effect, and the message names it as applied before the refused Gain.Value.
    EXPECT_EQ(Set({"Gain.Auto=on", "Gain.Value=3"}), kItemsRefused);
    EXPECT_NE(
        err_.str().find("Gain.Value is under automatic control now: switch Gain.Auto off first; applied "
                        "before it: Gain.Auto=on"),
        std::string::npos)
        << err_.str();
    // Switching automatic control off earlier in the same run lets the value through.
    EXPECT_EQ(Set({"Gain.Auto=off", "Gain.Value=3"}), 0) << err_.str();
    EXPECT_EQ(Interface(List(), "Gain.Value", "AbsoluteValue")["value"], 3.0);
}

} // namespace
} // namespace zeldcam::app
