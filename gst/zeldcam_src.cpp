/*
 * A live GstPushSrc that captures frames from a zeldcam camera. Start opens the camera system once
 * and applies the property requests; get_caps and fixate work from the camera's ranges, and
 * set_caps picks a range and opens a stream on it, which ChangeState starts on PLAYING and pauses
 * on leaving it. Create, on the streaming thread, polls that stream until a frame arrives or
 * unlock sets flushing, then copies the frame top-down into a pool buffer and stamps it.
 * ElementState is shared: its lock guards camera, stream and channels for property and
 * colour-balance calls, and the camera lives until READY to NULL.
 */
#include "gst/zeldcam_src.h"

#include <gst/video/video.h>

#include <cmath>
#include <cstring>

#include "gst/element_state.h"
#include "gst/top_down_copy.h"

using zeldcam::ControlMode;
using zeldcam::gst::ElementState;

GST_DEBUG_CATEGORY_STATIC(zeldcam_src_debug);
#define GST_CAT_DEFAULT zeldcam_src_debug

struct _GstZeldcamSrc {
    GstPushSrc parent;
    ElementState* state; // owned; made in init, deleted in finalize
};

namespace {
// Declared ahead so G_DEFINE_TYPE_WITH_CODE below can register the colour-balance interface with
// it.
void InitColorBalance(GstColorBalanceInterface* iface);
} // namespace

G_DEFINE_TYPE_WITH_CODE(GstZeldcamSrc, gst_zeldcam_src, GST_TYPE_PUSH_SRC,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_COLOR_BALANCE, InitColorBalance))

namespace {

// Property ids; PROP_0 takes the value 0, which GObject does not accept as a property id.
enum Property {
    PROP_0,
    PROP_CAMERA,
    PROP_STATE_DIR,
    PROP_OVERLAY,
    PROP_EXPOSURE,
    PROP_GAIN,
    PROP_AUTO_EXPOSURE,
    PROP_AUTO_GAIN,
};

// How long the streaming thread waits for a frame before it looks whether it must stop.
constexpr std::chrono::milliseconds kFrameWait{50};
// Frames the element may hold back from the driver at most (the reads it queues).
constexpr int64_t kQueuedFrames = 8;

// Camera controls offered as colour-balance channels; MakeBalanceChannels makes a channel only for
// those the open camera reports.
const char* const kBalanceControls[] = {"brightness", "hue", "saturation", "gamma"};

// What the pad can carry before a camera is open; GetCaps returns this until Start has a device,
// then the camera's own ranges.
GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS(
        "video/x-raw, format = (string) { GRAY8, GRAY16_BE, UYVY, BGR, BGRx }, "
        "width = (int) [ 1, MAX ], height = (int) [ 1, MAX ], framerate = (fraction) [ 0/1, MAX ]; "
        "video/x-bayer, format = (string) bggr, "
        "width = (int) [ 1, MAX ], height = (int) [ 1, MAX ], framerate = (fraction) [ 0/1, MAX ]"));

// The ElementState made in gst_zeldcam_src_init; valid from init until Finalize.
ElementState& State(gpointer object) {
    return *GST_ZELDCAM_SRC(object)->state;
}

// ---- controls ----

// Applies one control request to a running camera; a refusal is logged, not fatal.
void ApplyControl(GstZeldcamSrc* self, const char* name, double value, ControlMode mode) {
    // Every caller holds state.lock; this function takes no lock itself.
    ElementState& state = *self->state;
    // Before Start there is no camera: the request stays in state.controls only, and
    // ApplyControlRequests sends it once the camera is open.
    if (!state.device) {
        return;
    }
    try {
        state.device->SetControl(name, value, mode);
    } catch (const zeldcam::Error& error) {
        GST_ELEMENT_WARNING(self, RESOURCE, SETTINGS, ("%s", error.what()), (nullptr));
    }
}

// Nothing when no camera is open, else whatever the camera reports for that name.
std::optional<zeldcam::ControlInfo> ControlOf(ElementState& state, const char* name) {
    return state.device ? state.device->control(name) : std::nullopt;
}

// A manual value: a control under automatic mode is switched to manual first, since the camera
// takes a mode change and a value in one write as the mode change only.
void ApplyManualValue(GstZeldcamSrc* self, const char* name, double value) {
    // For example, with gain automatic at 120 and 200 asked for, the first write switches gain to
    // manual keeping 120 and the second writes 200.
    const auto control = ControlOf(*self->state, name);
    if (control && control->automatic) {
        ApplyControl(self, name, control->value, ControlMode::Manual);
    }
    ApplyControl(self, name, value, ControlMode::Manual);
}

// GetProperty passes the requested value as the fallback, so before Start a property reads back
// what was asked.
double CurrentValue(ElementState& state, const char* name, double fallback) {
    const auto control = ControlOf(state, name);
    return control ? control->value : fallback;
}

bool IsAutomatic(ElementState& state, const char* name, bool fallback) {
    const auto control = ControlOf(state, name);
    return control ? control->automatic : fallback;
}

// Seconds through the absolute control where the camera has one, else as the log2 exposure key.
void ApplyExposure(GstZeldcamSrc* self, double seconds) {
    ElementState& state = *self->state;
    // The absolute control wins whenever the camera reports one.
    if (ControlOf(state, "exposure_abs")) {
        ApplyManualValue(self, "exposure_abs", seconds);
    } else {
        // The key is log2 of the seconds, rounded: 0.01 s gives log2 = -6.64, written as -7, which
        // ReadExposure reads back as 2^-7 = 0.0078 s.
        ApplyManualValue(self, "exposure", std::round(std::log2(seconds)));
    }
}

double ReadExposure(ElementState& state) {
    if (const auto absolute = ControlOf(state, "exposure_abs")) {
        return absolute->value;
    }
    if (const auto key = ControlOf(state, "exposure")) {
        return std::exp2(key->value);
    }
    // No camera open: the requested exposure, or 0 when none was asked.
    return state.controls.exposure.value_or(0);
}

// Called from Start under the lock, right after the camera opens, to send what the properties
// asked for before then.
void ApplyControlRequests(GstZeldcamSrc* self) {
    const auto& requests = self->state->controls;
    if (requests.exposure) {
        ApplyExposure(self, *requests.exposure);
    }
    if (requests.gain) {
        ApplyManualValue(self, "gain", *requests.gain);
    }
    // Modes come after the values: a value request switches its control to manual, so asking for
    // both a value and automatic mode ends automatic. The mode write resends the control's current
    // value.
    if (requests.autoExposure) {
        ApplyControl(self, "exposure", CurrentValue(*self->state, "exposure", 0),
                     *requests.autoExposure ? ControlMode::Automatic : ControlMode::Manual);
    }
    if (requests.autoGain) {
        ApplyControl(self, "gain", CurrentValue(*self->state, "gain", 0),
                     *requests.autoGain ? ControlMode::Automatic : ControlMode::Manual);
    }
    // Keep leaves the overlay control's mode as the camera has it and changes only its value.
    ApplyControl(self, "overlay", requests.overlay ? 1 : 0, ControlMode::Keep);
}

void MakeBalanceChannels(ElementState& state) {
    for (const char* name : kBalanceControls) {
        const auto control = ControlOf(state, name);
        if (!control) {
            continue;
        }
        // The channel's fields are filled directly; its range comes from the control's limits,
        // truncated to gint.
        auto* channel =
            static_cast<GstColorBalanceChannel*>(g_object_new(GST_TYPE_COLOR_BALANCE_CHANNEL, nullptr));
        channel->label = g_strdup(name);
        channel->min_value = gint(control->minimum);
        channel->max_value = gint(control->maximum);
        // The list holds the one reference g_object_new returned.
        state.channels = g_list_append(state.channels, channel);
    }
}

// Releases that reference on each channel and empties the list, so MakeBalanceChannels can fill it
// again after a later Start.
void DropBalanceChannels(ElementState& state) {
    g_list_free_full(state.channels, g_object_unref);
    state.channels = nullptr;
}

// ---- GObject ----

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* spec) {
    auto* self = GST_ZELDCAM_SRC(object);
    ElementState& state = State(object);
    // Held across the Apply calls, which expect their caller to hold the lock.
    std::lock_guard<std::mutex> hold(state.lock);
    switch (id) {
    case PROP_CAMERA:
        // A NULL string restores the default camera; the name is only read when Start opens a
        // system, which happens again only after NULL.
        state.camera = g_value_get_string(value) ? g_value_get_string(value) : "color-f7";
        break;
    case PROP_STATE_DIR:
        state.stateDir = g_value_get_string(value) ? g_value_get_string(value) : "";
        break;
    case PROP_OVERLAY:
        state.controls.overlay = g_value_get_boolean(value);
        // Each control property is stored and also sent at once; without a camera only the stored
        // value remains, for Start to send.
        ApplyControl(self, "overlay", state.controls.overlay ? 1 : 0, ControlMode::Keep);
        break;
    case PROP_EXPOSURE:
        state.controls.exposure = g_value_get_double(value);
        ApplyExposure(self, *state.controls.exposure);
        break;
    case PROP_GAIN:
        state.controls.gain = g_value_get_int(value);
        ApplyManualValue(self, "gain", *state.controls.gain);
        break;
    case PROP_AUTO_EXPOSURE:
        state.controls.autoExposure = g_value_get_boolean(value);
        ApplyControl(self, "exposure", CurrentValue(state, "exposure", 0),
                     *state.controls.autoExposure ? ControlMode::Automatic : ControlMode::Manual);
        break;
    case PROP_AUTO_GAIN:
        state.controls.autoGain = g_value_get_boolean(value);
        ApplyControl(self, "gain", CurrentValue(state, "gain", 0),
                     *state.controls.autoGain ? ControlMode::Automatic : ControlMode::Manual);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
    }
}

// Control properties read the live camera when one is open and fall back to the requested values
// before that.
void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* spec) {
    ElementState& state = State(object);
    std::lock_guard<std::mutex> hold(state.lock);
    switch (id) {
    case PROP_CAMERA:
        g_value_set_string(value, state.camera.c_str());
        break;
    case PROP_STATE_DIR:
        g_value_set_string(value, state.stateDir.c_str());
        break;
    case PROP_OVERLAY:
        g_value_set_boolean(value, state.controls.overlay);
        break;
    case PROP_EXPOSURE:
        g_value_set_double(value, ReadExposure(state));
        break;
    case PROP_GAIN:
        // The camera's value is a double; it comes back truncated to int.
        g_value_set_int(value, int(CurrentValue(state, "gain", state.controls.gain.value_or(0))));
        break;
    case PROP_AUTO_EXPOSURE:
        g_value_set_boolean(value,
                            IsAutomatic(state, "exposure", state.controls.autoExposure.value_or(false)));
        break;
    case PROP_AUTO_GAIN:
        g_value_set_boolean(value, IsAutomatic(state, "gain", state.controls.autoGain.value_or(false)));
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
    }
}

void Finalize(GObject* object) {
    auto* self = GST_ZELDCAM_SRC(object);
    if (self->state) {
        // Channels are unreferenced before the state that lists them is deleted; the null check
        // covers a state already gone.
        DropBalanceChannels(*self->state);
    }
    delete self->state;
    self->state = nullptr;
    G_OBJECT_CLASS(gst_zeldcam_src_parent_class)->finalize(object);
}

// ---- the camera's life ----

// Starts the camera the first time the element leaves READY; it keeps running until NULL.
gboolean Start(GstBaseSrc* base) {
    // Runs on each READY to PAUSED; the system is opened only on the first, and later starts reuse
    // it.
    auto* self = GST_ZELDCAM_SRC(base);
    ElementState& state = *self->state;
    std::lock_guard<std::mutex> hold(state.lock);
    if (!state.system) {
        try {
            auto system = zeldcam::System::Open({.cameras = {state.camera}, .stateDir = state.stateDir});
            // The device pointer is taken before the move: moving the unique_ptr keeps the same
            // System object, so the pointer stays valid.
            state.device = &system->camera(0);
            state.system = std::move(system);
        } catch (const zeldcam::Error& error) {
            // On failure system stays empty, so the next Start tries the open again.
            state.device = nullptr;
            GST_ELEMENT_ERROR(self, RESOURCE, OPEN_READ, ("%s", error.what()), (nullptr));
            return FALSE;
        }
        // Channels and requests only follow a fresh open; a reused camera keeps the controls it
        // was last given.
        MakeBalanceChannels(state);
        ApplyControlRequests(self);
    } else if (state.stream) {
        // Back from READY: the pin waits in PAUSE again, as after its open.
        try {
            state.stream->Pause();
        } catch (const zeldcam::Error& error) {
            GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("%s", error.what()), (nullptr));
            return FALSE;
        }
    }
    // The drop baseline and the processed count restart at 0 with each start.
    state.lastDropCount = 0;
    state.processed = 0;
    return TRUE;
}

// READY: the stream stops; the pin stays open for the next start with the same caps.
gboolean Stop(GstBaseSrc* base) {
    ElementState& state = State(base);
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.stream) {
        try {
            // A failed stop is only logged and Stop still returns TRUE, so the state change goes
            // on.
            state.stream->Stop();
        } catch (const zeldcam::Error& error) {
            GST_WARNING_OBJECT(base, "the stream did not stop: %s", error.what());
        }
    }
    return TRUE;
}

GstCaps* GetCaps(GstBaseSrc* base, GstCaps* filter) {
    ElementState& state = State(base);
    GstCaps* caps = nullptr;
    {
        std::lock_guard<std::mutex> hold(state.lock);
        // Before a device exists this is the pad template; afterwards the caps of the camera's
        // ranges.
        caps = state.device ? zeldcam::gst::CapsOfRanges(state.device->formats())
                            : gst_pad_get_pad_template_caps(GST_BASE_SRC_PAD(base));
    }
    if (filter != nullptr) {
        // INTERSECT_FIRST keeps the filter's order, so downstream's preferences lead.
        GstCaps* both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(caps);
        caps = both;
    }
    return caps;
}

// The lambda holds a reference to camera, so it is only usable while that camera lives; each
// caller uses it at once under the lock.
zeldcam::gst::IntervalsAtSize IntervalsOf(zeldcam::Camera& camera) {
    return [&camera](uint32_t index, uint32_t width, uint32_t height) {
        return camera.IntervalsAt(index, {width, height});
    };
}

// Negotiation as the base class does it; when downstream takes nothing the camera offers, the error
// names what it does offer (GStreamer's own says only "not-negotiated").
gboolean Negotiate(GstBaseSrc* base) {
    if (GST_BASE_SRC_CLASS(gst_zeldcam_src_parent_class)->negotiate(base))
        return TRUE;
    // Reached only when the base class failed; the camera's full, unfiltered caps go into the
    // error's debug text.
    GstCaps* offered = GetCaps(base, nullptr);
    gchar* text = gst_caps_to_string(offered);
    GST_ELEMENT_ERROR(base, CORE, NEGOTIATION, ("downstream takes none of the formats the camera offers"),
                      ("the camera offers %s", text));
    g_free(text);
    gst_caps_unref(offered);
    return FALSE;
}

GstCaps* Fixate(GstBaseSrc* base, GstCaps* caps) {
    ElementState& state = State(base);
    std::lock_guard<std::mutex> hold(state.lock);
    if (!state.device) {
        // With no camera there are no ranges to prefer, so GStreamer's generic fixation applies.
        return gst_caps_fixate(caps);
    }
    return zeldcam::gst::FixateToRange(state.device->formats(), caps, IntervalsOf(*state.device));
}

// Where a downstream row goes: GStreamer's own layout for raw video, 4-byte rows for Bayer.
bool OutputLayout(const GstCaps* caps, uint32_t* stride, uint32_t* bytes) {
    // Only the first structure is read; the caps set_caps receives are fixed.
    const GstStructure* structure = gst_caps_get_structure(caps, 0);
    if (gst_structure_has_name(structure, "video/x-bayer")) {
        int width = 0, height = 0;
        // Width 641 gives a stride of 644 and 644 × height bytes; a missing width or height stays
        // 0 and the call returns false.
        gst_structure_get_int(structure, "width", &width);
        gst_structure_get_int(structure, "height", &height);
        *stride = GST_ROUND_UP_4(uint32_t(width));
        *bytes = *stride * uint32_t(height);
        return width > 0 && height > 0;
    }
    // Raw video takes GstVideoInfo's first-plane stride and total size, which include GStreamer's
    // own row padding.
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, caps)) {
        return false;
    }
    *stride = uint32_t(GST_VIDEO_INFO_PLANE_STRIDE(&info, 0));
    *bytes = uint32_t(GST_VIDEO_INFO_SIZE(&info));
    return true;
}

// Negotiated caps: the driver's own intersection and open decide. A pin already open with the same
// choice (after READY) is reused.
gboolean SetCaps(GstBaseSrc* base, GstCaps* caps) {
    // set_caps can run again after READY; the open pin is kept when the new choice matches the one
    // it was opened with.
    auto* self = GST_ZELDCAM_SRC(base);
    ElementState& state = *self->state;
    std::lock_guard<std::mutex> hold(state.lock);
    if (!state.device) {
        return FALSE;
    }
    // ChooseRange matches the caps against each range and the intervals the driver lists for the
    // caps' size.
    const auto choice = zeldcam::gst::ChooseRange(state.device->formats(), caps, IntervalsOf(*state.device));
    // The caps text is copied once, for the error messages and the log line below.
    gchar* text = gst_caps_to_string(caps);
    const std::string described = text ? text : "";
    g_free(text);
    if (!choice) {
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION,
                          ("the camera runs no range at the size and rate of %s", described.c_str()),
                          (nullptr));
        return FALSE;
    }
    uint32_t stride = 0, bytes = 0;
    if (!OutputLayout(caps, &stride, &bytes)) {
        return FALSE;
    }
    const bool same = state.stream && state.opened && state.opened->index == choice->index &&
                      state.opened->width == choice->width && state.opened->height == choice->height &&
                      state.opened->interval == choice->interval;
    if (!same) {
        // The old pin is closed and opened cleared before the new open, so a failed open leaves no
        // stream and no stale choice.
        state.stream.reset();
        state.opened.reset();
        zeldcam::StreamRequest request{.size = zeldcam::Size{choice->width, choice->height},
                                       .format = choice->index};
        // Interval 0 means the range's own rate, and the request then leaves its interval unset.
        if (choice->interval > 0)
            request.interval = choice->interval;
        try {
            state.stream = state.device->OpenStream(request);
        } catch (const zeldcam::Error& error) {
            GST_ELEMENT_ERROR(self, RESOURCE, SETTINGS, ("%s", error.what()), ("caps %s", described.c_str()));
            return FALSE;
        }
    }
    // When PLAYING came before negotiation, ChangeState had no stream to start, so it is started
    // here.
    if (state.playing) {
        try {
            state.stream->Start();
        } catch (const zeldcam::Error& error) {
            GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("%s", error.what()), (nullptr));
            return FALSE;
        }
    }
    // Saved only once the pin is open and, if needed, started: the streaming thread and the next
    // comparison read it.
    state.opened = choice;
    state.outputStride = stride;
    state.outputBytes = bytes;
    // The base class then asks for one whole frame per buffer.
    gst_base_src_set_blocksize(base, bytes);
    GST_INFO_OBJECT(self, "streaming range %u at %ux%u: %s", choice->index, choice->width, choice->height,
                    described.c_str());
    return TRUE;
}

// A pool of buffers of the frame's size: downstream's when it offers a large enough one.
gboolean DecideAllocation(GstBaseSrc* base, GstQuery* query) {
    // Reads the outputBytes SetCaps stored; basesrc runs set_caps before it decides allocation.
    ElementState& state = State(base);
    GstCaps* caps = nullptr;
    gst_query_parse_allocation(query, &caps, nullptr);
    GstBufferPool* pool = nullptr;
    guint size = 0, minimum = 0, maximum = 0;
    const bool offered = gst_query_get_n_allocation_pools(query) > 0;
    if (offered) {
        gst_query_parse_nth_allocation_pool(query, 0, &pool, &size, &minimum, &maximum);
    }
    // Downstream's first pool is used only when its buffers hold a whole frame; otherwise a plain
    // pool of exactly outputBytes replaces it.
    if (pool == nullptr || size < state.outputBytes) {
        if (pool != nullptr) {
            gst_object_unref(pool);
        }
        pool = gst_buffer_pool_new();
        size = state.outputBytes;
    }
    GstStructure* config = gst_buffer_pool_get_config(pool);
    // Downstream's minimum and maximum are kept; with no pool offered both stay 0: nothing
    // preallocated and no upper limit.
    gst_buffer_pool_config_set_params(config, caps, size, minimum, maximum);
    gst_buffer_pool_set_config(pool, config);
    // Replacing entry 0 or adding one makes the chosen pool the one the base class allocates from.
    if (offered) {
        gst_query_set_nth_allocation_pool(query, 0, pool, size, minimum, maximum);
    } else {
        gst_query_add_allocation_pool(query, pool, size, minimum, maximum);
    }
    // The query now holds its own reference to the pool.
    gst_object_unref(pool);
    return TRUE;
}

// Sets the flag Create checks between waits, so a blocked Create returns FLUSHING within about one
// kFrameWait (50 ms).
gboolean Unlock(GstBaseSrc* base) {
    State(base).flushing = true;
    return TRUE;
}

// Clears the flag when flushing ends, so Create reads frames again.
gboolean UnlockStop(GstBaseSrc* base) {
    State(base).flushing = false;
    return TRUE;
}

gboolean Query(GstBaseSrc* base, GstQuery* query) {
    ElementState& state = State(base);
    if (GST_QUERY_TYPE(query) == GST_QUERY_LATENCY) {
        std::lock_guard<std::mutex> hold(state.lock);
        // No open stream means no rate to report, so the query fails.
        if (!state.stream) {
            return FALSE;
        }
        // A frame is complete one frame time after it began; the reads can hold several more.
        const GstClockTime frame = GstClockTime(state.stream->format().interval) * 100;
        // Intervals are in 100 ns: 333333 gives a minimum latency of 33,333,300 ns, about 33 ms,
        // and a maximum of eight frames, about 267 ms.
        gst_query_set_latency(query, TRUE, frame, frame * kQueuedFrames);
        return TRUE;
    }
    return GST_BASE_SRC_CLASS(gst_zeldcam_src_parent_class)->query(base, query);
}

// ---- frames ----

// Drops since the last frame become a gap: the buffer is marked discontinuous and a QoS message
// tells the application how many frames were lost.
void ReportDrops(GstZeldcamSrc* self, const zeldcam::Frame& frame, GstBuffer* buffer) {
    // The driver's drop count is cumulative: 5 after a last count of 3 gives lost = 2; an equal or
    // lower count reports nothing. processed counts every frame either way.
    ElementState& state = *self->state;
    ++state.processed;
    if (frame.drops() <= state.lastDropCount) {
        return;
    }
    const int64_t lost = frame.drops() - state.lastDropCount;
    state.lastDropCount = frame.drops();
    GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
    GST_WARNING_OBJECT(self, "the driver dropped %" G_GINT64_FORMAT " frames (%" G_GINT64_FORMAT " in all)",
                       lost, frame.drops());
    GstMessage* message =
        gst_message_new_qos(GST_OBJECT(self), TRUE, GST_BUFFER_PTS(buffer), GST_CLOCK_TIME_NONE,
                            GST_BUFFER_PTS(buffer), GST_BUFFER_DURATION(buffer));
    // The stats give the buffers handed on and the driver's total drops.
    gst_message_set_qos_stats(message, GST_FORMAT_BUFFERS, state.processed, guint64(frame.drops()));
    gst_element_post_message(GST_ELEMENT(self), message);
}

GstFlowReturn Create(GstPushSrc* push, GstBuffer** out) {
    auto* self = GST_ZELDCAM_SRC(push);
    ElementState& state = *self->state;
    zeldcam::Stream* stream = state.stream.get();
    // No stream means set_caps has not opened a pin.
    if (stream == nullptr) {
        return GST_FLOW_NOT_NEGOTIATED;
    }
    const zeldcam::StreamFormat& format = stream->format();
    // Each Next waits at most kFrameWait, so flushing is noticed between waits; a timeout yields
    // no frame and the loop goes round.
    while (!state.flushing) {
        std::optional<zeldcam::Frame> frame;
        try {
            frame = stream->Next(kFrameWait);
        } catch (const zeldcam::Error& error) {
            GST_ELEMENT_ERROR(self, RESOURCE, READ, ("%s", error.what()), (nullptr));
            return GST_FLOW_ERROR;
        }
        if (!frame) {
            continue;
        }
        // A frame shorter than stride × height would make CopyTopDown read past its end, so it is
        // skipped.
        if (frame->size() < size_t(format.stride) * format.height) {
            GST_WARNING_OBJECT(self, "a short frame (%zu bytes) was left out", frame->size());
            continue;
        }
        GstBuffer* buffer = nullptr;
        // The parent's alloc takes buffers from the pool DecideAllocation chose, each outputBytes
        // long.
        const GstFlowReturn flow = GST_BASE_SRC_CLASS(gst_zeldcam_src_parent_class)
                                       ->alloc(GST_BASE_SRC(push), 0, state.outputBytes, &buffer);
        if (flow != GST_FLOW_OK) {
            return flow;
        }
        GstMapInfo map;
        gst_buffer_map(buffer, &map, GST_MAP_WRITE);
        zeldcam::gst::CopyTopDown(format, frame->data(), state.outputStride, map.data);
        gst_buffer_unmap(buffer, &map);
        // Driver times are scaled by 100 into GStreamer's nanoseconds, like the 100 ns intervals.
        GST_BUFFER_PTS(buffer) = GstClockTime(frame->time()) * 100;
        GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DURATION(buffer) = GstClockTime(frame->duration()) * 100;
        // The offset is the driver's frame number and the end offset is one past it.
        GST_BUFFER_OFFSET(buffer) = guint64(frame->number());
        GST_BUFFER_OFFSET_END(buffer) = guint64(frame->number()) + 1;
        // Called after PTS and duration are set, since the QoS message carries them.
        ReportDrops(self, *frame, buffer);
        *out = buffer;
        return GST_FLOW_OK;
    }
    return GST_FLOW_FLUSHING;
}

// The stream is started before chaining up to PLAYING and paused after chaining down from it,
// bracketing the base class's own transition.
GstStateChangeReturn ChangeState(GstElement* element, GstStateChange transition) {
    ElementState& state = State(element);
    // playing is set even without a stream, so a pin SetCaps opens later starts at once.
    if (transition == GST_STATE_CHANGE_PAUSED_TO_PLAYING) {
        std::lock_guard<std::mutex> hold(state.lock);
        state.playing = true;
        if (state.stream) {
            try {
                state.stream->Start();
            } catch (const zeldcam::Error& error) {
                GST_ELEMENT_ERROR(element, RESOURCE, FAILED, ("%s", error.what()), (nullptr));
                return GST_STATE_CHANGE_FAILURE;
            }
        }
    }
    const GstStateChangeReturn result =
        GST_ELEMENT_CLASS(gst_zeldcam_src_parent_class)->change_state(element, transition);
    if (transition == GST_STATE_CHANGE_PLAYING_TO_PAUSED) {
        std::lock_guard<std::mutex> hold(state.lock);
        state.playing = false;
        if (state.stream) {
            try {
                state.stream->Pause();
            } catch (const zeldcam::Error& error) {
                GST_WARNING_OBJECT(element, "the stream did not pause: %s", error.what());
            }
        }
    } else if (transition == GST_STATE_CHANGE_READY_TO_NULL) {
        // The pin closes before the system that owns its camera goes; device is cleared because it
        // points into that system.
        std::lock_guard<std::mutex> hold(state.lock);
        DropBalanceChannels(state);
        state.opened.reset();
        state.stream.reset(); // closes the pin
        state.device = nullptr;
        state.system.reset(); // shuts the camera down
    }
    return result;
}

// ---- colour balance ----

const GList* ListChannels(GstColorBalance* balance) {
    // The list stays owned by the element, and READY to NULL empties it.
    ElementState& state = State(balance);
    std::lock_guard<std::mutex> hold(state.lock);
    return state.channels;
}

void SetBalanceValue(GstColorBalance* balance, GstColorBalanceChannel* channel, gint value) {
    auto* self = GST_ZELDCAM_SRC(balance);
    {
        std::lock_guard<std::mutex> hold(self->state->lock);
        // Balance values go through the same manual switch as gain and exposure.
        ApplyManualValue(self, channel->label, value);
    }
    // Signalled after the lock is released, so a handler that reads the value back through
    // get_value, which takes the lock, does not block.
    gst_color_balance_value_changed(balance, channel, value);
}

gint GetBalanceValue(GstColorBalance* balance, GstColorBalanceChannel* channel) {
    ElementState& state = State(balance);
    std::lock_guard<std::mutex> hold(state.lock);
    return gint(CurrentValue(state, channel->label, 0));
}

// The channels are camera controls, so the balance is done by the hardware.
GstColorBalanceType GetBalanceType(GstColorBalance*) {
    return GST_COLOR_BALANCE_HARDWARE;
}

void InitColorBalance(GstColorBalanceInterface* iface) {
    iface->list_channels = ListChannels;
    iface->set_value = SetBalanceValue;
    iface->get_value = GetBalanceValue;
    iface->get_balance_type = GetBalanceType;
}

} // namespace

static void gst_zeldcam_src_class_init(GstZeldcamSrcClass* klass) {
    GObjectClass* object = G_OBJECT_CLASS(klass);
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
    GstPushSrcClass* push = GST_PUSH_SRC_CLASS(klass);

    object->set_property = SetProperty;
    object->get_property = GetProperty;
    object->finalize = Finalize;
    // camera and state-dir may change only up to READY; the control properties may change while
    // PLAYING.
    const auto flags = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(
        object, PROP_CAMERA,
        g_param_spec_string(
            "camera", "Camera",
            "The simulated camera: a built-in profile (color-f7, mono-fixed, yuv-fixed, bin-f7) or a "
            "profile file. Raw Bayer (video/x-bayer, bggr) comes from the fixed-mode colour cameras "
            "(yuv-fixed: the mosaic of its 8-bit modes); color-f7's Bayer mode comes demosaiced, as "
            "BGR or BGRx",
            "color-f7", GParamFlags(flags | GST_PARAM_MUTABLE_READY)));
    g_object_class_install_property(
        object, PROP_STATE_DIR,
        g_param_spec_string("state-dir", "State directory",
                            "Where the driver keeps camera settings (empty: ZELDCAM_STATE_DIR or "
                            "$XDG_STATE_HOME/zeldcam)",
                            "", GParamFlags(flags | GST_PARAM_MUTABLE_READY)));
    g_object_class_install_property(
        object, PROP_OVERLAY,
        g_param_spec_boolean("overlay", "Overlay", "Draw the driver's diagnostic text into the frames", FALSE,
                             GParamFlags(flags | GST_PARAM_MUTABLE_PLAYING)));
    g_object_class_install_property(object, PROP_EXPOSURE,
                                    g_param_spec_double("exposure", "Exposure",
                                                        "Exposure time in seconds (manual mode)", 0, 3600, 0,
                                                        GParamFlags(flags | GST_PARAM_MUTABLE_PLAYING)));
    g_object_class_install_property(object, PROP_GAIN,
                                    g_param_spec_int("gain", "Gain", "The camera's gain value (manual mode)",
                                                     0, G_MAXINT, 0,
                                                     GParamFlags(flags | GST_PARAM_MUTABLE_PLAYING)));
    g_object_class_install_property(object, PROP_AUTO_EXPOSURE,
                                    g_param_spec_boolean("auto-exposure", "Automatic exposure",
                                                         "The camera regulates its exposure", FALSE,
                                                         GParamFlags(flags | GST_PARAM_MUTABLE_PLAYING)));
    g_object_class_install_property(object, PROP_AUTO_GAIN,
                                    g_param_spec_boolean("auto-gain", "Automatic gain",
                                                         "The camera regulates its gain", FALSE,
                                                         GParamFlags(flags | GST_PARAM_MUTABLE_PLAYING)));

    gst_element_class_set_static_metadata(
        element, "zeldcam camera source", "Source/Video/Hardware",
        "Frames of an IIDC camera through the zeldcam capture stack. video/x-bayer is the raw sensor mosaic, "
        "from the raw ranges (\"BY8 \") of fixed-mode colour cameras; a Format_7 colour camera's Bayer mode "
        "comes demosaiced, as BGR or BGRx",
        "zeldcam developers");
    gst_element_class_add_static_pad_template(element, &src_template);
    // change_state wraps the base class's so the stream starts and pauses with PLAYING.
    element->change_state = ChangeState;

    base->start = Start;
    base->stop = Stop;
    base->get_caps = GetCaps;
    base->set_caps = SetCaps;
    base->fixate = Fixate;
    base->negotiate = Negotiate;
    base->decide_allocation = DecideAllocation;
    base->unlock = Unlock;
    base->unlock_stop = UnlockStop;
    base->query = Query;
    push->create = Create;

    GST_DEBUG_CATEGORY_INIT(zeldcam_src_debug, "zeldcamsrc", 0, "zeldcam camera source");
}

static void gst_zeldcam_src_init(GstZeldcamSrc* self) {
    self->state = new ElementState;
    // As a live source it produces frames only while PLAYING, and the time format stamps buffers
    // in clock time.
    gst_base_src_set_live(GST_BASE_SRC(self), TRUE);
    gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_TIME);
}
