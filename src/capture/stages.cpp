/*
 * Plays a run up to one chosen frame, draws that frame under a watcher and writes what the watcher
 * kept as PNG files in one folder. Frames before it are drawn plainly. During the chosen one the
 * watcher is told of spans and of the end of each step, and both kinds of call fill the same
 * FrameStages: the marks that spans leave are read when their object's step ends. Pictures are
 * written only once the frame is complete, through a folder object that takes its files back
 * unless it is told that all of them are there.
 */
#include "capture/stages.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "capture/frame_pictures.h"
#include "capture/png_writer.h"

namespace capture {

namespace {

using namespace vornikalo;

// Watches one frame's steps and spans, keeping what FrameStages holds.
class StageWatcher final : public FrameStepWatcher, public FillWatcher {
public:
    // Keeps references to both arguments, so they must outlive the watcher. wrote_ has one cell
    // more each way than there are objects and triangles, because triangles are numbered from 1
    // and index() uses the numbers as they are.
    StageWatcher(FrameStages& stages, const Tables& tables)
        : stages_(stages), tables_(tables), spans_(stages.fills),
          wrote_(static_cast<std::size_t>(MAX_SCENE_OBJECTS + 1) * (MAX_TRIANGLES + 1), 0) {}

    // A span without a written list counts as written; otherwise one nonzero entry is enough.
    // Marks are set and not cleared, so a triangle of many spans counts as soon as one of them
    // wrote.
    void span(const WatchedSpan& span) override {
        spans_.span(span);
        bool any = span.written == nullptr;
        for (int i = 0; i < span.length && !any; ++i) any = span.written[i] != 0;
        if (any) wrote_[index(span.object, span.triangle)] = 1;
    }

    // The picture is copied because later steps draw into the same buffer.
    void after(FrameStep step, const Demo& demo) override {
        const std::uint8_t* frame = demo.video.FrameBuffer.data();
        stages_.pictures[static_cast<std::size_t>(step) - 1].assign(frame, frame + PICTURE_BYTES);
        switch (step) {
            case FrameStep::plane:
            case FrameStep::trunk:
            case FrameStep::branches: keep_triangles(demo, object_slot(step)); break;
            case FrameStep::snow: break;
            case FrameStep::band: effects_.count_text(demo, tables_, stages_.text); break;
            case FrameStep::messages: break;
        }
        // The snow is counted from the state it starts from: the one the
        // last object's step leaves.
        if (step == FrameStep::branches) effects_.count_snow(demo, tables_, stages_.flakes);
    }

private:
    // One row of MAX_TRIANGLES + 1 cells per object: object 2, triangle 5 is cell 2 *
    // (MAX_TRIANGLES + 1) + 5. A triangle number outside 0 .. MAX_TRIANGLES would land in another
    // row or outside the table.
    static std::size_t index(std::uint8_t object, std::int16_t triangle) {
        return static_cast<std::size_t>(object) * (MAX_TRIANGLES + 1) + static_cast<std::size_t>(triangle);
    }

    // The object's triangles as its step drew them: draw_triangles and
    // camera_vertices are those draw_object used.
    void keep_triangles(const Demo& demo, std::uint8_t slot) {
        const SceneObject& object = demo.scene.SceneObjects[slot];
        stages_.object_names[slot] = std::string(object.name.view());
        for (std::int16_t t = 1; t <= object.triangle_count; ++t) {
            const Triangle& corners = object.draw_triangles[t];
            // behind_eye starts true and falls with the first corner at z >= 1: corners at z 0, -5
            // and 3 give false, 0, -5 and -2 give true.
            DrawnTriangle drawn{slot, t, {}, true, wrote_[index(slot, t)] != 0};
            const std::int16_t vertex[3] = {corners.a, corners.b, corners.c};
            for (int k = 0; k < 3; ++k) {
                const Vec32& v = object.camera_vertices[vertex[k]];
                drawn.corners[k] = project_point(demo.raster.projection, tables_, v);
                drawn.behind_eye = drawn.behind_eye && v.z < 1;
            }
            stages_.triangles.push_back(drawn);
        }
    }

    FrameStages& stages_;
    const Tables& tables_;
    SpanCounter spans_;
    EffectCounter effects_;
    std::vector<std::uint8_t> wrote_;  // by object and triangle: whether a pixel was written
};

// The pictures of a frame's stages in a folder, written whole; on failure
// the pictures written and the folder, if made here, are removed.
class PictureFolder {
public:
    explicit PictureFolder(std::string dir) : dir_(std::move(dir)) {}
    // Every return that comes before finish() undoes the folder through here.
    ~PictureFolder() {
        if (!finished_) abandon();
    }
    // A copy's destructor would remove the same files a second time, or too early.
    PictureFolder(const PictureFolder&) = delete;
    PictureFolder& operator=(const PictureFolder&) = delete;

    bool start(std::string& error) { return make_folder(dir_, made_, error); }

    bool write(const std::string& name, const std::uint8_t* pixels, int width, int height,
               const Palette6& palette, std::string& error) {
        const std::string path = dir_ + "/" + name;
        if (!write_palette_png(path, pixels, width, height, palette, error)) return false;
        // Noted only after the write succeeded, so abandon() removes just the pictures this object
        // wrote.
        written_.push_back(path);
        return true;
    }

    void finish() { finished_ = true; }

private:
    void abandon() {
        // Files go first, since rmdir takes only an empty folder; one that holds anything else
        // stays.
        for (const std::string& path : written_) std::remove(path.c_str());
        if (made_) ::rmdir(dir_.c_str());
    }

    std::string dir_;
    bool made_ = false;
    bool finished_ = false;
    std::vector<std::string> written_;
};

}  // namespace

std::unique_ptr<FrameStages> draw_frame_in_stages(Demo& demo, const Tables& tables, bool key_waiting) {
    auto stages = std::make_unique<FrameStages>();
    // Read before drawing, so that it is this frame's number whatever drawing does to the counter.
    stages->counter = demo.driver.FrameCounter;
    {
        StageWatcher watcher(*stages, tables);
        // The same watcher takes the steps and the spans, since keep_triangles needs the marks
        // that span() set.
        draw_frame(demo, tables, key_waiting, watcher, watcher);
    }
    // Taken after drawing: the one palette in which all the step pictures are written.
    stages->palette = demo.video.palette;
    stages->palette_ramps = demo.video.PaletteRamp;
    return stages;
}

std::string stage_file_name(FrameStep step) {
    return std::to_string(static_cast<int>(step)) + "-" + std::string(frame_step_name(step)) + ".png";
}

bool write_stages(platform::HeadlessRun& run, const Options& options, std::string& error) {
    // The caller must have set stages_frame; it is not checked here.
    const std::uint16_t chosen = *options.stages_frame;
    std::unique_ptr<FrameStages> stages;
    // The chosen frame is drawn with the watchers that keep each step's picture.
    const auto draw = [&](Demo& demo, const Tables& tables, bool key) -> const Picture& {
        if (demo.driver.FrameCounter != chosen) return draw_frame(demo, tables, key);
        stages = draw_frame_in_stages(demo, tables, key);
        return demo.video.screen;
    };
    while (const platform::RunFrame* frame = run.next(draw)) {
        // Tested before frame->last, so that the run's last frame can be chosen: with frames 0 to
        // 550, 550 leaves the loop here and 551 ends in the error below.
        if (stages) break;
        if (frame->last) {
            error = "--stages " + std::to_string(chosen) + " is past the run's end: this run has frames 0 to " +
                    std::to_string(frame->counter);
            return false;
        }
    }

    const PixelScale scale = pixel_scale(options.scale, options.aspect, 1);
    // Made only now, so a frame past the run's end never touches the folder.
    PictureFolder folder(options.stages_dir);
    if (!folder.start(error)) return false;
    Enlarger enlarger(SCREEN_WIDTH, SCREEN_HEIGHT, scale);
    for (int k = 1; k <= FRAME_STEP_COUNT; ++k) {
        const auto step = static_cast<FrameStep>(k);
        if (!folder.write(stage_file_name(step), enlarger.enlarge(stages->after(step).data()), enlarger.width(),
                          enlarger.height(), stages->palette, error))
            return false;
    }
    // Made one at a time: enlarged, each may be large.
    for (const auto make : {overdraw_picture, wireframe_picture, palette_picture}) {
        const FramePicture picture = make(*stages, scale);
        if (!folder.write(picture.name, picture.canvas.pixels.data(), picture.canvas.width, picture.canvas.height,
                          picture.palette, error))
            return false;
    }
    // Must follow the last write: until then the destructor removes everything.
    folder.finish();
    return true;
}

}  // namespace capture
