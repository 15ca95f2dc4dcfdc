/*
 * Hosts one stream-class minidriver: Load runs its entry so StreamClassRegisterAdapter copies the
 * registration into the host, AddDevice and Start give each device a zeroed extension and
 * initialize it, and the other calls build request blocks and hand them to the minidriver's device
 * or stream handlers. Each request is entered in a process-wide live table when made and removed
 * when destroyed, so the notification entry points can map a completed block back to its Request,
 * count completions and wake the sender. A ticker thread counts outstanding requests' time-outs
 * down once per virtual second under the host lock. Property calls check and route requests
 * against the minidriver's published stream header, cached per device.
 */
#include "platform/streamclass/stream_class_host.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/kernel/clock.h"

namespace streamclass {
namespace {

constexpr ULONG kExtensionTag = PoolTag("ScDx");
constexpr ULONG kStreamExtensionTag = PoolTag("ScSx");
// 10,000,000 units of 100 ns make one second.
constexpr LONGLONG kOneSecond = 10'000'000; // the time-out clock ticks once a virtual second

// Every request the host has handed out and not yet destroyed; a completion of anything else is
// a minidriver fault.
std::mutex liveLock; // guards liveRequests
std::map<HW_STREAM_REQUEST_BLOCK*, Request*> liveRequests;

// A block that was never handed out, or whose Request is already destroyed, is not in the table
// and stops the system here.
Request* FindLive(PHW_STREAM_REQUEST_BLOCK srb) {
    std::lock_guard guard(liveLock);
    auto found = liveRequests.find(srb);
    if (found == liveRequests.end())
        KeBugCheckEx("STREAM_CLASS", "completion of a request block the stream class does not own");
    return found->second;
}

} // namespace

void NotifyComplete(PHW_STREAM_REQUEST_BLOCK srb) {
    Request* request = FindLive(srb);
    // fetch_add returns the previous count, so only the first completion signals the event; a
    // second completion of the same block still runs the callback and leaves the count at 2.
    if (request->completions_.fetch_add(1) == 0)
        KeSetEvent(&request->done_, IO_NO_INCREMENT, FALSE);
    if (request->onComplete_)
        request->onComplete_(*request);
}

// Readies a request for another submission; the event is cleared and the count zeroed so the next
// completion is again the first one.
void Request::Rearm() {
    KeClearEvent(&done_);
    completions_ = 0;
    srb_->Status = STATUS_PENDING;
    srb_->ActualBytesTransferred = 0;
}

bool Request::WaitCompleted(std::chrono::milliseconds bound) {
    LARGE_INTEGER timeout;
    // A negative time is relative, in 100 ns units: 500 ms becomes -5,000,000.
    timeout.QuadPart = -LONGLONG(bound.count()) * 10'000;
    return KeWaitForSingleObject(&done_, Executive, KernelMode, FALSE, &timeout) != STATUS_TIMEOUT;
}

Request::~Request() {
    // Forget takes the host lock, so it waits out a time-out handler running on this request
    // before the block goes away; after the table erase, any late completion of this block stops
    // the system.
    host_->Forget(*this);
    {
        std::lock_guard guard(liveLock);
        liveRequests.erase(srb_);
    }
    if (srb_->Irp)
        IoFreeIrp(srb_->Irp);
}

void Request::AttachIrp(UCHAR majorFunction, UCHAR minorFunction) {
    // One stack location; setting it as next makes it the current one, so the minidriver reads the
    // major and minor codes written below.
    PIRP irp = IoAllocateIrp(1, FALSE);
    if (!irp)
        KeBugCheckEx("STREAM_CLASS", "no memory for a request's IRP");
    IoSetNextIrpStackLocation(irp);
    IO_STACK_LOCATION* location = IoGetCurrentIrpStackLocation(irp);
    location->MajorFunction = majorFunction;
    location->MinorFunction = minorFunction;
    srb_->Irp = irp;
}

StreamClassHost::StreamClassHost(DriverEntryRoutine entry) : entry_(entry) {
    // StreamClassRegisterAdapter copies the minidriver's registration through this pointer into
    // registration_.
    driver_.DriverExtension = &registration_;
    ticker_ = std::thread([this] { Ticker(); });
}

StreamClassHost::~StreamClassHost() {
    // Devices already removed have a null extension and are skipped; started ones are sent
    // SRB_UNINITIALIZE_DEVICE first.
    for (auto& device : devices_)
        if (device->extension)
            RemoveDevice(*device);
    {
        std::lock_guard guard(lock_);
        // Set under the lock so the ticker cannot miss it between its check and its wait.
        stopping_ = true;
    }
    wake_.notify_all();
    ticker_.join();
}

NTSTATUS StreamClassHost::Load() {
    static wchar_t registryPath[] = L"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\zeldcam";
    // registration_ is filled only if the entry calls StreamClassRegisterAdapter with this driver
    // object.
    return entry_(&driver_, registryPath);
}

StreamClassHost::Device& StreamClassHost::AddDevice(PDEVICE_OBJECT physicalDevice) {
    auto device = std::make_unique<Device>();
    device->physicalDevice = physicalDevice;
    device->extension = ExAllocatePoolWithTag(NonPagedPool, registration_.DeviceExtensionSize, kExtensionTag);
    if (!device->extension)
        KeBugCheckEx("STREAM_CLASS", "no memory for a device extension");
    std::memset(device->extension, 0, registration_.DeviceExtensionSize);
    device->classDevice.DriverObject = &driver_;
    device->classDevice.DeviceExtension = device->extension;
    // One stack location more than the physical device, so the class device sits above it.
    device->classDevice.StackSize = CCHAR(physicalDevice->StackSize + 1);
    devices_.push_back(std::move(device));
    return *devices_.back();
}

std::unique_ptr<Request> StreamClassHost::NewRequest(Device& device, SRB_COMMAND command) {
    std::unique_ptr<Request> request(new Request);
    request->host_ = this;
    // One zeroed buffer holds the block followed by the per-request extension; with an extension
    // size of 32 it is sizeof(HW_STREAM_REQUEST_BLOCK) + 32 bytes.
    request->storage_.assign(sizeof(HW_STREAM_REQUEST_BLOCK) + registration_.PerRequestExtensionSize, 0);
    request->srb_ = reinterpret_cast<HW_STREAM_REQUEST_BLOCK*>(request->storage_.data());
    HW_STREAM_REQUEST_BLOCK& srb = *request->srb_;
    srb.SizeOfThisPacket = sizeof(HW_STREAM_REQUEST_BLOCK);
    srb.Command = command;
    srb.Status = STATUS_PENDING;
    srb.HwDeviceExtension = device.extension;
    srb.SRBExtension =
        registration_.PerRequestExtensionSize ? request->storage_.data() + sizeof(srb) : nullptr;
    // A notification event starting unsignalled; WaitCompleted blocks on it until the first
    // completion.
    KeInitializeEvent(&request->done_, NotificationEvent, FALSE);
    std::lock_guard guard(liveLock);
    // Entered before the block is handed out, so a completion arriving at once still finds it.
    liveRequests[&srb] = request.get();
    return request;
}

NTSTATUS StreamClassHost::Send(Request& request, std::chrono::milliseconds bound) {
    HW_STREAM_REQUEST_BLOCK& srb = request.Srb();
    bool stream = srb.Flags & SRB_HW_FLAGS_STREAM_REQUEST;
    // Requests flagged as stream requests go to the stream's control handler when it has one; all
    // others go to the device handler.
    if (stream && srb.StreamObject && srb.StreamObject->ReceiveControlPacket)
        srb.StreamObject->ReceiveControlPacket(&srb);
    else
        registration_.HwReceivePacket(&srb);
    // On a time-out the block may still be pending with the minidriver; the status returned is
    // then STATUS_IO_TIMEOUT, not the block's.
    if (!request.WaitCompleted(bound))
        return STATUS_IO_TIMEOUT;
    return srb.Status;
}

NTSTATUS StreamClassHost::OpenStream(Device& device, ULONG streamNumber, const KSDATAFORMAT* format,
                                     std::unique_ptr<Stream>* stream) {
    auto opened = std::make_unique<Stream>();
    opened->device = &device;
    HW_STREAM_OBJECT& object = opened->object;
    object.SizeOfThisPacket = sizeof(object);
    object.StreamNumber = streamNumber;
    object.HwDeviceExtension = device.extension;
    object.HwStreamExtension =
        ExAllocatePoolWithTag(NonPagedPool, std::max<ULONG>(registration_.PerStreamExtensionSize, 1), kStreamExtensionTag);
    if (!object.HwStreamExtension)
        return STATUS_INSUFFICIENT_RESOURCES;
    std::memset(object.HwStreamExtension, 0, registration_.PerStreamExtensionSize);
    auto request = NewRequest(device, SRB_OPEN_STREAM);
    request->Srb().StreamObject = &object;
    request->Srb().CommandData.OpenFormat = const_cast<KSDATAFORMAT*>(format);
    NTSTATUS status = Send(*request);
    // On failure the extension is freed, the stream object is dropped with opened, and *stream is
    // left untouched.
    if (!NT_SUCCESS(status)) {
        ExFreePoolWithTag(object.HwStreamExtension, kStreamExtensionTag);
        return status;
    }
    *stream = std::move(opened);
    return status;
}

NTSTATUS StreamClassHost::CloseStream(std::unique_ptr<Stream> stream) {
    auto request = NewRequest(*stream->device, SRB_CLOSE_STREAM);
    request->Srb().StreamObject = &stream->object;
    NTSTATUS status = Send(*request);
    // The extension is freed whatever the close returned, and the stream is destroyed when this
    // returns.
    ExFreePoolWithTag(stream->object.HwStreamExtension, kStreamExtensionTag);
    return status;
}

std::unique_ptr<Request> StreamClassHost::NewStreamRequest(Stream& stream, SRB_COMMAND command) {
    auto request = NewRequest(*stream.device, command);
    request->Srb().StreamObject = &stream.object;
    // This flag is what makes Send route the request to the stream's control handler.
    request->Srb().Flags |= SRB_HW_FLAGS_STREAM_REQUEST;
    return request;
}

void StreamClassHost::SubmitData(Request& request) {
    HW_STREAM_REQUEST_BLOCK& srb = request.Srb();
    srb.Flags |= SRB_HW_FLAGS_DATA_TRANSFER;
    // Does not wait: the result arrives through NotifyComplete and the request's completion
    // callback.
    srb.StreamObject->ReceiveDataPacket(&srb);
}

void StreamClassHost::Cancel(Request& request) {
    // A request already completed, or a minidriver with no cancel handler, leaves nothing to
    // cancel.
    if (!request.Completed() && registration_.HwCancelPacket)
        registration_.HwCancelPacket(&request.Srb());
}

NTSTATUS StreamClassHost::Start(Device& device) {
    PORT_CONFIGURATION_INFORMATION config{};
    config.SizeOfThisPacket = sizeof(config);
    config.HwDeviceExtension = device.extension;
    config.ClassDeviceObject = &device.classDevice;
    config.PhysicalDeviceObject = device.physicalDevice;
    config.RealPhysicalDeviceObject = device.physicalDevice;
    auto request = NewRequest(device, SRB_INITIALIZE_DEVICE);
    request->Srb().CommandData.ConfigInfo = &config;
    NTSTATUS status = Send(*request);
    device.started = NT_SUCCESS(status);
    // config lives only for this call; the descriptor size the minidriver wrote is kept even when
    // initialization failed, and started decides whether removal uninitializes.
    device.streamDescriptorSize = config.StreamDescriptorSize;
    return status;
}

NTSTATUS StreamClassHost::GetStreamInfo(Device& device, std::vector<uint8_t>& descriptor) {
    size_t bytes = device.streamDescriptorSize ? device.streamDescriptorSize : sizeof(HW_STREAM_DESCRIPTOR);
    // A zero or short declared size is raised to one full descriptor: a declared 100 bytes still
    // gets sizeof(HW_STREAM_DESCRIPTOR).
    descriptor.assign(std::max(bytes, sizeof(HW_STREAM_DESCRIPTOR)), 0);
    auto request = NewRequest(device, SRB_GET_STREAM_INFO);
    request->Srb().CommandData.StreamBuffer = reinterpret_cast<HW_STREAM_DESCRIPTOR*>(descriptor.data());
    return Send(*request);
}

NTSTATUS StreamClassHost::DataIntersection(Device& device, ULONG streamNumber, const KSDATARANGE* range,
                                           std::vector<uint8_t>& format, ULONG* bytes) {
    // Kernel Streaming refuses a range shorter than its own header before any minidriver sees it;
    // the minidriver gets a private copy of exactly the stated size.
    *bytes = 0;
    if (range->FormatSize < sizeof(KSDATARANGE))
        return STATUS_INVALID_PARAMETER;
    std::vector<uint8_t> rangeCopy(reinterpret_cast<const uint8_t*>(range),
                                   reinterpret_cast<const uint8_t*>(range) + range->FormatSize);
    STREAM_DATA_INTERSECT_INFO info{};
    info.StreamNumber = streamNumber;
    info.DataRange = reinterpret_cast<KSDATARANGE*>(rangeCopy.data());
    // An empty format buffer is passed as null with size 0.
    info.DataFormatBuffer = format.empty() ? nullptr : format.data();
    info.SizeOfDataFormatBuffer = ULONG(format.size());
    auto request = NewRequest(device, SRB_GET_DATA_INTERSECTION);
    request->Srb().CommandData.IntersectInfo = &info;
    request->Srb().ActualBytesTransferred = 0;
    NTSTATUS status = Send(*request);
    *bytes = request->Srb().ActualBytesTransferred;
    return status;
}

namespace {

const KSPROPERTY_ITEM* FindPropertyItem(const HW_STREAM_HEADER& header, const KSPROPERTY& property, ULONG* setIndex) {
    for (ULONG i = 0; i < header.NumDevPropArrayEntries; ++i) {
        const KSPROPERTY_SET& set = header.DevicePropertiesArray[i];
        // Only the first set with the matching GUID is searched; if it lacks the id the result is
        // null, and later sets with the same GUID are never looked at.
        if (!(*set.Set == property.Set))
            continue;
        *setIndex = i;
        for (ULONG k = 0; k < set.PropertiesCount; ++k)
            if (set.PropertyItem[k].PropertyId == property.Id)
                return &set.PropertyItem[k];
        return nullptr;
    }
    return nullptr;
}

} // namespace

const KSPROPERTY_ITEM* StreamClassHost::PublishedItem(Device& device, const KSPROPERTY& property, ULONG* setIndex) {
    // The header is fetched once per device and cached; a failed fetch leaves the cache empty so
    // the next call retries.
    if (device.streamInfo.empty() && !NT_SUCCESS(GetStreamInfo(device, device.streamInfo))) {
        device.streamInfo.clear();
        return nullptr;
    }
    const auto& header = reinterpret_cast<const HW_STREAM_DESCRIPTOR*>(device.streamInfo.data())->StreamHeader;
    return FindPropertyItem(header, property, setIndex);
}

NTSTATUS StreamClassHost::PropertySupport(Device& device, const GUID& set, ULONG id, ULONG* support) {
    ULONG setIndex = 0;
    const KSPROPERTY_ITEM* item = PublishedItem(device, KSPROPERTY{set, id, 0}, &setIndex);
    *support = 0;
    if (!item)
        return STATUS_NOT_FOUND;
    *support = (item->GetSupported ? 1u : 0u) | (item->SetSupported ? 2u : 0u);
    return STATUS_SUCCESS;
}

NTSTATUS StreamClassHost::PropertyRange(Device& device, const GUID& set, ULONG id, KSPROPERTY_STEPPING_LONG* range,
                                        LONG* defaultValue) {
    ULONG setIndex = 0;
    const KSPROPERTY_ITEM* item = PublishedItem(device, KSPROPERTY{set, id, 0}, &setIndex);
    if (!item)
        return STATUS_NOT_FOUND;
    const auto* values = static_cast<const KSPROPERTY_VALUES*>(item->Values);
    bool ranged = false;
    for (ULONG i = 0; values && i < values->MembersListCount; ++i) {
        const KSPROPERTY_MEMBERSLIST& list = values->MembersList[i];
        // Lists are scanned in order, so a later stepped range replaces an earlier one; only the
        // first member of a list is read.
        if (list.MembersHeader.MembersFlags == KSPROPERTY_MEMBER_STEPPEDRANGES && list.MembersHeader.MembersCount) {
            *range = *static_cast<const KSPROPERTY_STEPPING_LONG*>(list.Members);
            ranged = true;
        } else if (list.MembersHeader.MembersFlags == KSPROPERTY_MEMBER_VALUES && list.MembersHeader.MembersCount &&
                   (list.MembersHeader.Flags & KSPROPERTY_MEMBER_FLAG_DEFAULT)) {
            *defaultValue = *static_cast<const LONG*>(list.Members);
        }
    }
    // A default found without any stepped range still gives STATUS_NOT_SUPPORTED, and defaultValue
    // is left untouched when no list is flagged as default.
    return ranged ? STATUS_SUCCESS : STATUS_NOT_SUPPORTED;
}

NTSTATUS StreamClassHost::DeviceProperty(Device& device, const void* input, ULONG inputSize, void* data,
                                         ULONG dataSize, ULONG* returned, bool checkSizes) {
    *returned = 0;
    if (!input || inputSize < sizeof(KSPROPERTY) || (dataSize && !data))
        return STATUS_INVALID_PARAMETER;
    KSPROPERTY property;
    std::memcpy(&property, input, sizeof(property));
    ULONG setIndex = 0;
    const KSPROPERTY_ITEM* item = PublishedItem(device, property, &setIndex);
    if (!item)
        return STATUS_NOT_FOUND;
    const bool get = property.Flags & KSPROPERTY_TYPE_GET;
    if (get == bool(property.Flags & KSPROPERTY_TYPE_SET))
        return STATUS_INVALID_PARAMETER; // exactly one of the two
    if (!(get ? item->GetSupported : item->SetSupported))
        return STATUS_NOT_SUPPORTED;
    if (checkSizes) {
        if (inputSize < item->MinProperty)
            return STATUS_INVALID_PARAMETER;
        // A size query: with MinData 40 and no data buffer the call returns 40 in *returned with
        // STATUS_BUFFER_OVERFLOW, while a 20-byte buffer gets STATUS_BUFFER_TOO_SMALL.
        if (item->MinData && dataSize == 0) {
            *returned = item->MinData;
            return STATUS_BUFFER_OVERFLOW;
        }
        if (dataSize < item->MinData)
            return STATUS_BUFFER_TOO_SMALL;
    }

    // Private copies, as the class buffers a request before the minidriver sees it.
    std::vector<uint8_t> inputCopy(static_cast<const uint8_t*>(input), static_cast<const uint8_t*>(input) + inputSize);
    std::vector<uint8_t> dataCopy(dataSize);
    if (dataSize)
        std::memcpy(dataCopy.data(), data, dataSize);
    // The minidriver works on the copies, so its writes to the input never reach the caller's
    // record.
    STREAM_PROPERTY_DESCRIPTOR descriptor{reinterpret_cast<KSPROPERTY*>(inputCopy.data()), setIndex,
                                          dataSize ? dataCopy.data() : nullptr, inputSize, dataSize};
    auto request = NewRequest(device, get ? SRB_GET_DEVICE_PROPERTY : SRB_SET_DEVICE_PROPERTY);
    request->Srb().CommandData.PropertyInfo = &descriptor;
    request->Srb().ActualBytesTransferred = 0;
    const NTSTATUS status = Send(*request);
    const ULONG reported = request->Srb().ActualBytesTransferred;
    if (dataSize)
        std::memcpy(data, dataCopy.data(), std::min(reported, dataSize));
    *returned = reported;
    return status;
}

void StreamClassHost::RemoveDevice(Device& device) {
    if (device.started) {
        auto request = NewRequest(device, SRB_UNINITIALIZE_DEVICE);
        Send(*request);
        device.started = false;
    }
    ExFreePoolWithTag(device.extension, kExtensionTag);
    // A null extension marks the device as removed for the host's destructor.
    device.extension = nullptr;
}

void StreamClassHost::TrackOutstanding(Request& request) {
    std::lock_guard guard(lock_);
    outstanding_.insert(&request);
}

void StreamClassHost::Forget(Request& request) {
    std::lock_guard guard(lock_);
    outstanding_.erase(&request);
}

// The time-out handler runs under the host's lock, so a request cannot be destroyed under it.
void StreamClassHost::TickTimeouts() {
    std::lock_guard guard(lock_);
    for (auto it = outstanding_.begin(); it != outstanding_.end();) {
        Request* request = *it;
        if (request->Completed()) {
            // Completed requests leave the set here, not only when destroyed.
            it = outstanding_.erase(it);
            continue;
        }
        ULONG& counter = request->Srb().TimeoutCounter;
        // 0 means no time-out; a counter of 3 calls the handler on the third tick, and it stays 0
        // afterwards so the handler runs once.
        if (counter != 0 && --counter == 0)
            registration_.HwRequestTimeoutHandler(&request->Srb());
        ++it;
    }
}

void StreamClassHost::Ticker() {
    std::unique_lock guard(lock_);
    LONGLONG nextTick = kclock::Now() + kOneSecond;
    while (!stopping_) {
        kclock::WaitUntil(wake_, guard, nextTick);
        // An early or spurious wake goes back to waiting without ticking.
        if (stopping_ || kclock::Now() < nextTick)
            continue;
        // The next tick moves on from the previous one, not from now, so ticks keep a one-second
        // spacing.
        nextTick += kOneSecond;
        if (outstanding_.empty())
            continue;
        // TickTimeouts takes the same mutex itself, so it must be released first.
        guard.unlock();
        TickTimeouts();
        guard.lock();
    }
}

} // namespace streamclass

using streamclass::NotifyComplete;

NTSTATUS StreamClassRegisterAdapter(PVOID driverObject, PVOID, HW_INITIALIZATION_DATA* data) {
    auto* driver = static_cast<PDRIVER_OBJECT>(driverObject);
    // Rejects a missing record, a record of another size, or one with no device request handler;
    // the registry path is ignored.
    if (!data || data->HwInitializationDataSize != sizeof(HW_INITIALIZATION_DATA) || !data->HwReceivePacket)
        return STATUS_INVALID_PARAMETER;
    *static_cast<HW_INITIALIZATION_DATA*>(driver->DriverExtension) = *data;
    return STATUS_SUCCESS;
}

void StreamClassDeviceNotification(STREAM_MINIDRIVER_DEVICE_NOTIFICATION_TYPE type, PVOID,
                                   PHW_STREAM_REQUEST_BLOCK srb) {
    // Only completions are forwarded; ready-for-next notifications are ignored.
    if (type == DeviceRequestComplete)
        NotifyComplete(srb);
}

void StreamClassStreamNotification(STREAM_MINIDRIVER_STREAM_NOTIFICATION_TYPE type, HW_STREAM_OBJECT*,
                                   PHW_STREAM_REQUEST_BLOCK srb) {
    // As with device notifications, only completion is acted on.
    if (type == StreamRequestComplete)
        NotifyComplete(srb);
}
