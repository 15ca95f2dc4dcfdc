/*
 * Turns one camera's reported ranges into the Format list a client sees, and opens streams on that
 * camera. CameraCore builds its formats at construction and creates a capture filter on the
 * camera's device; CameraControls keeps a reference to that filter. Open runs Choose, then Check,
 * then the driver's data intersection, then opens a capture pin. It reads the negotiated header
 * into a StreamFormat, pauses the new StreamCore and queues reads on its pin. Camera forwards each
 * call to its CameraCore, and turns a control refusal into an Error.
 */
#include "zeldcam/camera.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "client/src/cores.h"
#include "client/src/negotiation.h"
#include "client/src/request_checks.h"

namespace zeldcam {
namespace detail {
namespace {

// Reads kept with the driver at least, whatever the pin's framing asks for: enough that a slow
// client does not starve the driver at once.
constexpr ULONG kMinimumReads = 8;

// Only RGB3 and RGB4 frames are flagged bottom-up in the StreamFormat; every other fourcc is
// reported top-down.
bool IsBottomUp(const std::string& fourcc) {
    return fourcc == "RGB3" || fourcc == "RGB4";
}

// Any driver failure yields an empty list rather than an error. Otherwise intervals come back
// ascending with duplicates dropped, so front() is the shortest interval, which is the fastest
// rate.
std::vector<int64_t> SortedIntervals(stack::SimulatedSystem& system, size_t node, uint32_t range, Size size) {
    std::vector<int64_t> intervals;
    if (!NT_SUCCESS(stack::FrameIntervalsOf(system, node, range, {size.width, size.height}, intervals)))
        return {};
    std::sort(intervals.begin(), intervals.end());
    intervals.erase(std::unique(intervals.begin(), intervals.end()), intervals.end());
    return intervals;
}

// Copies one driver range into a Format. The range's own index is kept, and Open later relies on
// that index when it negotiates.
Format FormatOf(stack::SimulatedSystem& system, size_t node, const stack::RangeView& range) {
    Format format;
    format.index = range.index;
    format.fourcc = range.fourcc;
    format.bitsPerPixel = range.bitCount;
    format.width = uint32_t(range.width), format.height = uint32_t(range.height);
    format.minWidth = uint32_t(range.minWidth), format.maxWidth = uint32_t(range.maxWidth);
    format.minHeight = uint32_t(range.minHeight), format.maxHeight = uint32_t(range.maxHeight);
    // A granularity of 0 or less becomes a step of 1, so size checks never divide or step by zero.
    format.stepX = uint32_t(std::max(range.granularityX, 1)),
    format.stepY = uint32_t(std::max(range.granularityY, 1));
    format.sampleBytes = range.sampleSize;
    format.interval = range.avgInterval;
    format.minInterval = range.minInterval;
    format.maxInterval = range.maxInterval;
    // The intervals are listed at the range's nominal width and height, not its minimum or
    // maximum.
    format.intervals = SortedIntervals(system, node, range.index, {format.width, format.height});
    // If the driver lists nothing but the range has an average interval, that one value stands
    // alone. For example, an avgInterval of 333333 gives intervals {333333}.
    if (format.intervals.empty() && range.avgInterval > 0)
        format.intervals.push_back(range.avgInterval);
    // This is the shortest interval at the nominal size, or the range's minInterval when there is
    // none. A scalable range replaces it with the shortest interval at its minimum size, if the
    // driver lists any.
    format.shortestAtSmallest = format.intervals.empty() ? range.minInterval : format.intervals.front();
    if (range.Scalable()) {
        const std::vector<int64_t> smallest =
            SortedIntervals(system, node, range.index, {format.minWidth, format.minHeight});
        if (!smallest.empty())
            format.shortestAtSmallest = smallest.front();
    }
    return format;
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// "Y800 1280x960, RGB3 640x480, ...": each format and size once.
std::string OfferedText(const std::vector<Format>& formats) {
    // An entry already present in the text is skipped, so two ranges with the same fourcc and size
    // appear only once.
    std::string text;
    for (const Format& format : formats) {
        const std::string entry = format.fourcc + " " + stack::SizeText(format.width, format.height);
        if (text.find(entry) == std::string::npos)
            text += (text.empty() ? "" : ", ") + entry;
    }
    return text;
}

} // namespace

// formats_ gets one Format per report range, in report order. Open depends on that order to map a
// chosen Format back to its range.
CameraCore::CameraCore(stack::SimulatedSystem& system, const stack::CameraReport& report,
                       CameraIdentity identity)
    : system_(system), report_(report), identity_(std::move(identity)) {
    for (const stack::RangeView& range : report_.ranges)
        formats_.push_back(FormatOf(system_, report_.node, range));
    // Attach adopts the reference that Create returns instead of adding another one.
    filter_ = ComPtr<streamclass::CaptureFilter>::Attach(
        streamclass::CaptureFilter::Create(system_.Host(), system_.DeviceOf(report_.node)));
    controls_ = std::make_unique<stack::CameraControls>(filter_.Get());
}

// The controls are released before the filter they hold a reference to.
CameraCore::~CameraCore() {
    controls_.reset();
    filter_.Reset();
}

std::vector<int64_t> CameraCore::IntervalsAt(uint32_t format, Size size) const {
    return SortedIntervals(system_, report_.node, format, size);
}

// Unlike IntervalsAt, this throws a Driver error on failure, and it returns the list unsorted and
// with any duplicates.
std::vector<int64_t> CameraCore::FrameIntervals(uint32_t format, Size size) const {
    std::vector<int64_t> intervals;
    const NTSTATUS status =
        stack::FrameIntervalsOf(system_, report_.node, format, {size.width, size.height}, intervals);
    if (!NT_SUCCESS(status))
        throw Error(Error::Kind::Driver, "the driver lists no frame intervals (" + StatusName(status) + ")",
                    status);
    return intervals;
}

// An explicit format index wins over fourcc and size. Otherwise the first format in published
// order that matches wins, so a request with no fourcc and no size takes the first format.
const Format& CameraCore::Choose(const StreamRequest& request) const {
    if (request.format) {
        for (const Format& format : formats_)
            if (format.index == *request.format)
                return format;
        throw Error(Error::Kind::Request,
                    "the camera publishes no format " + std::to_string(*request.format));
    }
    // The requested fourcc is upper-cased before the match, so "rgb3" finds a format published as
    // "RGB3".
    const std::string fourcc = FourccText(FourccCode(Upper(request.fourcc)));
    for (const Format& format : formats_)
        if ((request.fourcc.empty() || format.fourcc == fourcc) &&
            (!request.size || format.Holds(*request.size)))
            return format;
    // For example: "color-f7 offers no RGB3 at 800x600 (it offers ...)", with each offered format
    // and size listed once.
    throw Error(
        Error::Kind::Request,
        identity_.profile + " offers no " + (request.fourcc.empty() ? std::string("format") : fourcc) +
            (request.size ? " at " + stack::SizeText(request.size->width, request.size->height) : "") +
            " (it offers " + OfferedText(formats_) + ")");
}

// What the command line refuses before the driver sees it: a size off the format's steps, a rate
// the format does not run at with that size.
void CameraCore::Check(const Format& format, const StreamRequest& request) const {
    if (request.size) {
        const std::string problem =
            stack::SizeProblem(stack::LimitsOf(format), {request.size->width, request.size->height});
        if (!problem.empty())
            throw Error(Error::Kind::Request, problem);
    }
    if (request.interval) {
        // Without a requested size, the rate is checked against the intervals at the format's
        // nominal size.
        const Size at = request.size.value_or(Size{format.width, format.height});
        const std::string problem =
            stack::RateProblem(stack::LimitsOf(format), IntervalsAt(format.index, at), *request.interval);
        if (!problem.empty())
            throw Error(Error::Kind::Request, problem);
    }
}

std::shared_ptr<StreamCore> CameraCore::Open(const StreamRequest& request) {
    const Format& chosen = Choose(request);
    Check(chosen, request);
    const Size size = request.size.value_or(Size{chosen.width, chosen.height});
    // The chosen Format's position in formats_ is its range's position in report_.ranges. at()
    // throws if the two ever differ in length.
    const stack::RangeView& range = report_.ranges.at(&chosen - formats_.data());
    const std::string what = chosen.fourcc + " " + stack::SizeText(size.width, size.height);
    std::vector<uint8_t> format;
    // The intersection fills `format` with the bytes of the negotiated data format, and the same
    // bytes are handed to the pin.
    NTSTATUS status = stack::IntersectRange(
        system_, report_.node, range, {stack::FrameSize{size.width, size.height}, request.interval}, format);
    if (!NT_SUCCESS(status))
        throw Error(Error::Kind::Driver,
                    "the driver refused " + what + " (data intersection: " + StatusName(status) + ")",
                    status);
    std::unique_ptr<streamclass::CapturePin> pin;
    status = streamclass::CapturePin::Open(system_.Host(), system_.DeviceOf(report_.node), format, &pin);
    if (!NT_SUCCESS(status))
        throw Error(Error::Kind::Driver,
                    "the pin did not open with " + what + " (" + StatusName(status) + ")", status);
    const auto& negotiated = *reinterpret_cast<const KS_DATAFORMAT_VIDEOINFOHEADER*>(format.data());
    const KS_BITMAPINFOHEADER& bitmap = negotiated.VideoInfoHeader.bmiHeader;
    StreamFormat delivered;
    delivered.format = chosen.index;
    delivered.fourcc = chosen.fourcc;
    delivered.width = uint32_t(bitmap.biWidth);
    // A negative biHeight is allowed for in the height by taking its magnitude. Row order comes
    // from IsBottomUp, not from the sign.
    delivered.height = uint32_t(std::abs(bitmap.biHeight));
    // The stride is computed from bits per pixel, with no row padding. For example, RGB3 at 24
    // bits and 640 wide gives 24 * 640 / 8 = 1920 bytes.
    delivered.stride = uint32_t(uint64_t(bitmap.biBitCount) * delivered.width / 8);
    delivered.bottomUp = IsBottomUp(chosen.fourcc);
    delivered.interval = negotiated.VideoInfoHeader.AvgTimePerFrame;
    delivered.frameBytes = bitmap.biSizeImage;

    KSALLOCATOR_FRAMING framing{};
    ULONG returned = 0;
    // If the framing property fails, `framed` is false and only kMinimumReads reads are queued.
    const bool framed =
        NT_SUCCESS(pin->GetProperty(KSPROPSETID_Connection, KSPROPERTY_CONNECTION_ALLOCATORFRAMING, &framing,
                                    sizeof(framing), &returned));
    // The raw pointer is taken before the pin moves into StreamCore. StreamCore then owns the pin,
    // so the pointer stays valid while `stream` lives.
    streamclass::CapturePin* reads = pin.get();
    auto stream = std::make_shared<StreamCore>(std::move(pin), delivered, system_, report_.node);
    // The stream is paused before any read is queued.
    stream->SetState(KSSTATE_PAUSE);
    // For example, a framing of 4 frames queues 8 reads, 12 frames queues 12, and a failed framing
    // query queues 8. Each read is biSizeImage bytes.
    reads->QueueReads(std::max(framed ? framing.Frames : 0, kMinimumReads), bitmap.biSizeImage);
    return stream;
}

} // namespace detail

Camera::Camera(std::unique_ptr<detail::CameraCore> core) : core_(std::move(core)) {}

Camera::~Camera() = default;

const CameraIdentity& Camera::identity() const {
    return core_->identity();
}

const std::vector<Format>& Camera::formats() const {
    return core_->formats();
}

std::vector<int64_t> Camera::IntervalsAt(uint32_t format, Size size) const {
    return core_->IntervalsAt(format, size);
}

std::vector<int64_t> Camera::FrameIntervals(uint32_t format, Size size) const {
    return core_->FrameIntervals(format, size);
}

std::vector<ControlInfo> Camera::controls() const {
    return core_->controls().List();
}

std::optional<ControlInfo> Camera::control(const std::string& name) const {
    return core_->controls().Get(name);
}

// An empty message means success. Only a write the driver refused gives a Driver error; every
// other refusal is a Request error.
void Camera::SetControl(const std::string& name, double value, ControlMode mode) {
    const stack::ControlChange change = core_->controls().Change(name, value, mode);
    if (!change.message.empty())
        throw Error(change.refusedByDriver ? Error::Kind::Driver : Error::Kind::Request, change.message,
                    change.status);
}

std::optional<std::string> Camera::AbsoluteInstead(const std::string& name) const {
    return core_->controls().AbsoluteInstead(name);
}

std::vector<std::string> Camera::ControlNames() {
    return stack::CameraControls::Names();
}

std::unique_ptr<Stream> Camera::OpenStream(const StreamRequest& request) {
    return std::unique_ptr<Stream>(new Stream(core_->Open(request)));
}

void* Camera::PropertyPageObject() const {
    // The cast goes through IKsPropertySet, so the IUnknown returned is that interface's base, one
    // definite subobject of the filter.
    return static_cast<IUnknown*>(static_cast<IKsPropertySet*>(core_->filter()));
}

} // namespace zeldcam
