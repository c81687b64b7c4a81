// Watchers of the fillers: what they are told is exactly what the fillers
// write, and watching changes no pixel.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "headless/headless.h"
#include "raster/draw.h"
#include "raster/fillers.h"
#include "support/test_support.h"

namespace vornikalo {
namespace {

using testing::DemoTest;

// Keeps every span told, with its written flags.
struct SpanLog final : FillWatcher {
    struct Entry {
        WatchedSpan span;
        std::vector<std::uint8_t> written;  // one flag a pixel
    };
    std::vector<Entry> entries;

    void span(const WatchedSpan& s) override {
        // A span without flags means that every pixel was written, so the flags start as 1 and are
        // replaced only when the filler supplies its own. A negative length is taken as 0, since
        // it would otherwise turn into a huge size.
        Entry e{s, std::vector<std::uint8_t>(static_cast<std::size_t>(std::max<int>(s.length, 0)), 1)};
        if (s.written) std::copy_n(s.written, e.written.size(), e.written.begin());
        // The flags belong to the caller and are relied on only during this call. The entry keeps
        // its own copy, and clearing the pointer stops a later reader from following it.
        e.span.written = nullptr;
        entries.push_back(std::move(e));
    }
};

// One filler call as data. The plain filler takes no texture corners and the flat one no shades,
// so those members are left empty in the table.
struct Triangle3 {
    const char* name;
    Filler filler;
    ScreenPoint p[3];
    std::uint8_t c[3];
    TexCoord t[3];
};

// Triangles on the screen, clipped at every side, thin and far away, for the
// three fillers.
const Triangle3 TRIANGLES[] = {
    {"shaded inside", Filler::Shaded, {{20, 30}, {120, 40}, {60, 150}}, {3, 9, 14}, {}},
    {"shaded clipped", Filler::Shaded, {{-80, -20}, {400, 90}, {100, 260}}, {2, 40, 7}, {}},
    {"shaded far", Filler::Shaded, {{-3000000, -2000000}, {2500000, 150}, {100, 4000000}}, {12, 12, 12}, {}},
    {"shaded sliver", Filler::Shaded, {{50, 40}, {50, 42}, {51, 90}}, {9, 9, 9}, {}},
    {"masked shaded inside", Filler::MaskedShaded, {{1, 1}, {1, 40}, {64, 1}}, {20, 21, 24},
     {{0, 0}, {0, 39}, {63, 0}}},
    {"masked shaded large", Filler::MaskedShaded, {{30, 10}, {40, 190}, {300, 60}}, {19, 24, 22},
     {{0, 0}, {0, 39}, {63, 0}}},
    {"masked shaded clipped", Filler::MaskedShaded, {{-100, 20}, {160, 250}, {350, -30}}, {19, 24, 22},
     {{0, 0}, {0, 39}, {63, 0}}},
    {"masked flat inside", Filler::MaskedFlat, {{100, 50}, {100, 120}, {200, 120}}, {},
     {{0, 0}, {0, 29}, {32, 29}}},
    {"masked flat clipped", Filler::MaskedFlat, {{-40, -40}, {-40, 300}, {360, 300}}, {},
     {{32, 29}, {32, 0}, {0, 0}}},
    {"masked flat far", Filler::MaskedFlat, {{2000000000, -2000000000}, {-2000000000, 100}, {5, 2000000000}}, {},
     {{0, 0}, {0, 29}, {32, 29}}},
};

class FillWatchTest : public DemoTest {
protected:
    void SetUp() override {
        // The base set-up goes first, so that the patterns below are the last thing written to the
        // images.
        DemoTest::SetUp();
        // Masks set on a pattern, so that masked spans skip some pixels.
        for (std::size_t i = 0; i < BRANCH_MASK_BYTES; ++i)
            demo().images.BranchMask[i] = (i * 7) % 5 < 3 ? BRANCH_MASK_VALUE : 0;
        // Every fourth byte is clear here. In the branch mask, two of every five are: i = 0 to 4
        // gives 0, 2, 4, 1, 3, and those below 3 are set. Neither period divides evenly into a
        // fully set or fully clear row.
        for (std::size_t i = 0; i < PLANE_TEXTURE_BYTES; ++i)
            demo().images.PlaneTexture[i] = (i * 3) % 4 != 0 ? PLANE_MASK_VALUE : 0;
    }

    // A null watch calls the filler with no watcher argument at all, so both ways of calling are
    // covered. The row buffers belong to the demo and are not cleared here between calls.
    void fill(const Triangle3& t, std::uint8_t* out, const Watch* watch) {
        RowExtentBuffers& rows = demo().raster.RowExtents;
        const Images& images = demo().images;
        switch (t.filler) {
        case Filler::Shaded:
            if (watch)
                fill_shaded(rows, out, tables(), t.p[0], t.p[1], t.p[2], t.c[0], t.c[1], t.c[2], *watch);
            else
                fill_shaded(rows, out, tables(), t.p[0], t.p[1], t.p[2], t.c[0], t.c[1], t.c[2]);
            break;
        case Filler::MaskedShaded:
            if (watch)
                fill_masked_shaded(rows, out, tables(), images, t.p[0], t.p[1], t.p[2], t.c[0], t.c[1],
                                   t.c[2], t.t[0], t.t[1], t.t[2], *watch);
            else
                fill_masked_shaded(rows, out, tables(), images, t.p[0], t.p[1], t.p[2], t.c[0], t.c[1],
                                   t.c[2], t.t[0], t.t[1], t.t[2]);
            break;
        case Filler::MaskedFlat:
            if (watch)
                fill_masked_flat(rows, out, tables(), images, t.p[0], t.p[1], t.p[2], t.t[0], t.t[1],
                                 t.t[2], *watch);
            else
                fill_masked_flat(rows, out, tables(), images, t.p[0], t.p[1], t.p[2], t.t[0], t.t[1],
                                 t.t[2]);
            break;
        }
    }
};

// Into a frame of 0 with colours that are never 0, the pixels told as written
// are exactly those that changed; each span is a piece of one row on the
// screen, rows told once each and from the top down.
TEST_F(FillWatchTest, SpansToldAreExactlyThePixelsWritten) {
    long masked_written = 0;
    for (const Triangle3& t : TRIANGLES) {
        SCOPED_TRACE(t.name);
        // Each run gets its own zeroed frame, so that neither can hide a pixel the other missed.
        std::vector<std::uint8_t> unwatched(FRAME_BUFFER_BYTES, 0), watched(FRAME_BUFFER_BYTES, 0);
        fill(t, unwatched.data(), nullptr);
        SpanLog log;
        // The numbers 3 and 17 are plain tags: the fillers are called directly, with no object
        // behind them, and each span must carry both back unchanged.
        const Watch watch{log, 3, 17};
        fill(t, watched.data(), &watch);
        EXPECT_EQ(watched, unwatched);

        // The frame is rebuilt from the spans alone and then compared with what the filler really
        // wrote.
        std::vector<std::uint8_t> told(FRAME_BUFFER_BYTES, 0);
        int last_row = 0;
        long tested = 0;
        for (const SpanLog::Entry& e : log.entries) {
            const WatchedSpan& s = e.span;
            EXPECT_EQ(s.filler, t.filler);
            EXPECT_EQ(s.object, 3);
            EXPECT_EQ(s.triangle, 17);
            // Being strictly greater rules out a repeated row as well as a wrong order, and
            // starting from 0 also rules out row 0.
            EXPECT_GT(s.row, last_row);
            last_row = s.row;
            // These limits must stop the test rather than just report, because the values index
            // the rebuilt frame below. At most they give 199 * 320 + 319 = 63999.
            ASSERT_GE(s.row, 1);
            ASSERT_LE(s.row, 199);
            ASSERT_GE(s.first, 1);
            ASSERT_GE(s.length, 1);
            ASSERT_LE(s.first + s.length - 1, 319);
            tested += s.length;
            for (int i = 0; i < s.length; ++i)
                told[static_cast<std::size_t>(s.row) * 320 + s.first + i] = e.written[i];
        }
        EXPECT_GT(tested, 0);
        long written = 0;
        // The loop covers the whole buffer, including the bytes past the screen, where nothing is
        // told and so nothing may be written. Only zero against nonzero is compared, as the flags
        // do not hold colours.
        for (std::size_t i = 0; i < told.size(); ++i) {
            ASSERT_EQ(told[i] != 0, watched[i] != 0) << "pixel " << i % 320 << ", " << i / 320;
            written += told[i];
        }
        // The plain filler writes each pixel it visits, so the two counts must agree.
        if (t.filler == Filler::Shaded)
            EXPECT_EQ(written, tested);
        else
            EXPECT_LT(written, tested);  // the mask pattern skips some
        masked_written += t.filler == Filler::Shaded ? 0 : written;
    }
    // Guards against masked fills that match merely because they wrote next to nothing.
    EXPECT_GT(masked_written, 1000);
}

TEST_F(FillWatchTest, NothingOnTheScreenTellsNothing) {
    SpanLog log;
    const Watch watch{log};
    // The three cases are columns no higher than 0, a triangle lying in one row, and columns from
    // 320 up. The watcher must not be called even with an empty span.
    fill({"", Filler::Shaded, {{-50, 10}, {0, 30}, {-10, 50}}, {7, 7, 7}, {}}, frame(), &watch);
    fill({"", Filler::Shaded, {{10, 50}, {100, 50}, {200, 50}}, {7, 7, 7}, {}}, frame(), &watch);
    fill({"", Filler::MaskedFlat, {{320, 60}, {400, 80}, {330, 90}}, {}, {{0, 0}, {0, 29}, {32, 29}}},
         frame(), &watch);
    EXPECT_TRUE(log.entries.empty());
}

// The filler each object's spans come from, by its slot in the scene.
Filler filler_of_slot(std::uint8_t slot) {
    // Slots other than 1 and 3 use the plain filler. The choice is written out by slot here, so
    // that it does not lean on the drawing code it checks.
    return slot == 1 ? Filler::MaskedFlat : slot == 3 ? Filler::MaskedShaded : Filler::Shaded;
}

// A whole run drawn with a watcher gives the golden frames, and every span
// names its object, a triangle the object has and the object's filler.
TEST(FillWatchRun, WatchedRunGivesTheGoldenFrames) {
    const std::string data = VORNIKALO_TEST_DATA;
    std::vector<std::string> golden;
    {
        std::ifstream in(data + "/seed1.crc");
        for (std::string line; std::getline(in, line);) golden.push_back(line);
    }
    // A file that cannot be opened yields no lines and no error, so an empty list has to end the
    // test here.
    ASSERT_FALSE(golden.empty());

    struct Checker final : FillWatcher {
        const Demo* demo = nullptr;
        long spans = 0, bad = 0;
        void span(const WatchedSpan& s) override {
            ++spans;
            const SceneObject& o = demo->scene.SceneObjects[s.object];
            // Objects and triangles are both counted from 1, so 0 is as wrong as a number above
            // the count.
            if (s.object < 1 || s.object > demo->scene.object_count || s.triangle < 1 ||
                s.triangle > o.triangle_count || s.filler != filler_of_slot(s.object))
                ++bad;
        }
    } checker;

    platform::HeadlessRun run(testing::test_tables(), testing::run_settings(1, std::nullopt, data + "/test-zizido.1"));
    ASSERT_FALSE(run.stop());
    // The checker looks up objects through this pointer, so it must be set before the first frame
    // is drawn.
    checker.demo = &run.demo();
    // The return type is spelled out because a deduced one would drop the reference and return a
    // copy of the picture.
    const auto watched = [&](Demo& demo, const Tables& tables, bool key) -> const Picture& {
        return draw_frame(demo, tables, key, checker);
    };
    // One line is gathered for each frame until next returns null. Whole lists are compared
    // afterwards, so a run that ends early or late fails too.
    std::vector<std::string> lines;
    while (const platform::RunFrame* frame = run.next(watched)) lines.push_back(testing::frame_line(*frame));
    EXPECT_EQ(lines, golden);
    // A count of zero bad spans means something only if many spans were checked.
    EXPECT_GT(checker.spans, 100000);
    EXPECT_EQ(checker.bad, 0);
}

}  // namespace
}  // namespace vornikalo
