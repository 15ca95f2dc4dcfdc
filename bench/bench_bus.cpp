// The isochronous path without the driver: each built-in camera's transmitter pulled by the bus's
// unpaced cycle clock into whole-frame receive buffers that are detached and attached again as a
// driver does — one iteration per frame — beside a memcpy of the same bytes in the same run.
//   build/bin/bench_bus --benchmark_filter='Transmit|Memcpy'
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sim/builtin_profiles.h"
#include "tests/kit/bus_receiver.h"

namespace {

using bustest::ReceiveBuffer;

// A camera programmed for its first mode on an unpaced bus, streaming into three cycling receive
// buffers while its benchmark runs (the other cameras' buses sleep meanwhile).
class UnpacedStream {
public:
    explicit UnpacedStream(const std::string& profile)
        : camera_(sim::LoadProfile(profile)), device_(bus_.AddNode(camera_)),
          receiver_(bus_, device_, camera_) {
        bus_.Isoch().SetPacing(bus1394::Pacing::Unpaced);
        ok_ = NT_SUCCESS(receiver_.Program(plan_));
    }
    ~UnpacedStream() {
        Stop();
        bus_.Shutdown(); // stops the clock before the buffers go
    }

    bool Ok() const { return ok_; }
    void Start() {
        if (started_) {
            ok_ = NT_SUCCESS(receiver_.Write(sim::iidc::ISO_EN, 0x80000000));
            return;
        }
        std::vector<ReceiveBuffer*> attached;
        for (auto& buffer : buffers_) {
            buffer = std::make_unique<ReceiveBuffer>(1, plan_.FrameBufferBytes());
            buffer->onComplete = [this](ReceiveBuffer& filled) { Cycle(filled); };
            attached.push_back(buffer.get());
        }
        ok_ = NT_SUCCESS(receiver_.Start(attached, plan_.packetBytes));
        started_ = true;
    }
    void Stop() { receiver_.Write(sim::iidc::ISO_EN, 0); }
    const bustest::StreamPlan& Plan() const { return plan_; }
    std::string Name() {
        const sim::FrameSettings frame = camera_.CurrentTransmitSettings().frame;
        return std::string(sim::ColorCodingName(frame.coding)) + "/" + std::to_string(frame.width) + "x" +
               std::to_string(frame.height);
    }
    uint64_t Frames() const { return frames_.load(std::memory_order_acquire); }
    // Spins rather than sleeps: waking a sleeping thread per frame would put the scheduler's cost,
    // not the bus's, into every frame.
    void WaitForFrameAfter(uint64_t seen) {
        while (frames_.load(std::memory_order_acquire) == seen)
            std::this_thread::yield();
    }

private:
    // At dispatch level on the bus's thread: hand the frame on and put the buffer back.
    void Cycle(ReceiveBuffer& filled) {
        receiver_.Buffers(REQUEST_ISOCH_DETACH_BUFFERS, filled);
        filled.Reset();
        receiver_.Buffers(REQUEST_ISOCH_ATTACH_BUFFERS, filled);
        frames_.fetch_add(1, std::memory_order_release);
    }

    sim::Camera camera_; // declared before the bus: the bus stops before the camera goes
    bus1394::Bus bus_;
    PDEVICE_OBJECT device_;
    bustest::CameraReceiver receiver_;
    bustest::StreamPlan plan_;
    std::unique_ptr<ReceiveBuffer> buffers_[3];
    std::atomic<uint64_t> frames_{0};
    bool ok_ = false;
    bool started_ = false;
};

void BenchTransmit(benchmark::State& state, UnpacedStream* stream) {
    stream->Start();
    if (!stream->Ok()) {
        state.SkipWithError("the camera does not stream");
        return;
    }
    stream->WaitForFrameAfter(stream->Frames()); // the first frame is under way: skip warm-up
    const uint64_t first = stream->Frames();
    for (auto _ : state)
        stream->WaitForFrameAfter(stream->Frames());
    const uint64_t frames = stream->Frames() - first;
    stream->Stop();
    state.SetBytesProcessed(int64_t(frames * stream->Plan().FrameBufferBytes()));
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["packets"] = double(stream->Plan().packets);
}

std::vector<uint8_t> Pattern(size_t bytes) {
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i)
        data[i] = uint8_t(i * 7 + (i >> 11));
    return data;
}

void BenchMemcpy(benchmark::State& state, size_t bytes) {
    std::vector<uint8_t> source = Pattern(bytes), destination(bytes);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), bytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::vector<std::unique_ptr<UnpacedStream>> streams;
    for (const std::string& profile : sim::BuiltinProfileNames()) {
        streams.push_back(std::make_unique<UnpacedStream>(profile));
        UnpacedStream* stream = streams.back().get();
        if (!stream->Ok()) {
            fprintf(stderr, "bench_bus: %s does not stream\n", profile.c_str());
            return 1;
        }
        const size_t bytes = stream->Plan().FrameBufferBytes();
        benchmark::RegisterBenchmark(("Transmit/" + profile + "/" + stream->Name()).c_str(), BenchTransmit,
                                     stream)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("Memcpy/" + std::to_string(bytes)).c_str(), BenchMemcpy, bytes);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
