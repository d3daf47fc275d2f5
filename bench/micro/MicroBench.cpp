// Micro figures of bench/run: package load against its zlib floor, the story-list sort and the
// story-text preprocessor. A piece of the app that is not in this tree yet registers nothing, and
// bench/run reports its figure as not available.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zip.h>
#include <zlib.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/support/BenchContent.h"
#include "engine/Clock.h"
#include "engine/Log.h"
#include "engine/OffThreadRelease.h"
#include "engine/Platform.h"
#include "engine/Runtime.h"

#if __has_include("content/ContentManager.h")
#include "content/ContentManager.h"
#define GW_HAS_CONTENT_MANAGER 1
#endif
#if __has_include("settings/AppSettings.h")
#include "settings/AppSettings.h"
#define GW_HAS_APP_SETTINGS 1
#endif
#if __has_include("scenes/Scenes.h")
#include "scenes/Scenes.h"
#define GW_HAS_SCENES 1
#endif
#if __has_include("ui/TextPreprocessor.h")
#include "ui/TextPreprocessor.h"
#define GW_HAS_TEXT_PREPROCESSOR 1
#endif

namespace GW {
void InstallBuiltinAssets();
}

namespace {

namespace fs = std::filesystem;
constexpr int STORIES = 5000;

// A package of `stories` stories, generated once per process in a temp data folder of its own.
struct LibraryFixture {
    fs::path DataFolder;
    fs::path PackagePath;

    static LibraryFixture& Get(int stories = STORIES) {
        static std::map<int, std::unique_ptr<LibraryFixture>> fixtures;
        auto& fixture = fixtures[stories];
        if (!fixture)
            fixture.reset(new LibraryFixture(stories));
        return *fixture;
    }
    static fs::path Base() {
        return fs::temp_directory_path() / ("gw-bench-" + std::to_string(::getpid()));
    }

private:
    explicit LibraryFixture(int stories) {
        DataFolder = Base() / std::to_string(stories);
        PackagePath = DataFolder / "Content" / "AppData" / "content.gw";
        GW::Bench::LibraryOptions options;
        options.Stories = stories;
        std::string error;
        if (!GW::Bench::WritePackage(GW::Bench::MakeLibrary(options), PackagePath,
                                     GW::Bench::Compression::Deflate, error))
            throw std::runtime_error(error);
    }
};

// The compressed bytes of the package's entry "data" and its uncompressed size.
struct RawEntry {
    std::string Compressed;
    size_t Size = 0;
};

RawEntry ReadRawDataEntry(const fs::path& package) {
    int code = 0;
    zip_t* archive = zip_open(package.c_str(), ZIP_RDONLY, &code);
    if (!archive)
        throw std::runtime_error("cannot open the package");
    zip_stat_t stat;
    zip_stat_init(&stat);
    zip_stat(archive, "data", 0, &stat);
    RawEntry raw;
    raw.Size = stat.size;
    raw.Compressed.resize(stat.comp_size);
    zip_file_t* file = zip_fopen(archive, "data", ZIP_FL_COMPRESSED);
    if (!file || zip_fread(file, raw.Compressed.data(), stat.comp_size) !=
                     static_cast<zip_int64_t>(stat.comp_size))
        throw std::runtime_error("cannot read the entry");
    zip_fclose(file);
    zip_discard(archive);
    return raw;
}

// The floor of a package load: inflating the entry alone into a buffer of its size.
void BM_PackageLoad_ZlibInflate(benchmark::State& state) {
    RawEntry raw = ReadRawDataEntry(LibraryFixture::Get().PackagePath);
    for (auto _ : state) {
        std::unique_ptr<Bytef[]> out(new Bytef[raw.Size]);
        z_stream z{};
        inflateInit2(&z, -MAX_WBITS);
        z.next_in = reinterpret_cast<Bytef*>(raw.Compressed.data());
        z.avail_in = static_cast<uInt>(raw.Compressed.size());
        z.next_out = out.get();
        z.avail_out = static_cast<uInt>(raw.Size);
        if (inflate(&z, Z_FINISH) != Z_STREAM_END)
            state.SkipWithError("inflate failed");
        inflateEnd(&z);
        benchmark::DoNotOptimize(out.get());
    }
    state.counters["bytes"] = static_cast<double>(raw.Size);
}
BENCHMARK(BM_PackageLoad_ZlibInflate)->Unit(benchmark::kMillisecond);

#ifdef GW_HAS_CONTENT_MANAGER
// A runtime on a manual clock whose data folder holds a generated package, with the content
// service started (and the settings service, so played stories take part in the sort).
struct ContentWorld {
    Engine::ManualClock Clock;
    std::unique_ptr<Engine::Runtime> Runtime;
    GW::ContentManager* Content = nullptr;

    explicit ContentWorld(int stories = STORIES) {
        Engine::Log::SetSink([](Engine::LogLevel, std::string_view) {});
        GW::InstallBuiltinAssets();
        Engine::Platform::SetDataFolder(LibraryFixture::Get(stories).DataFolder);
        Runtime = std::make_unique<Engine::Runtime>(Clock);
#ifdef GW_HAS_APP_SETTINGS
        std::string played = "{\"Ids\":[";
        for (int i = 0; i < stories; i += 30)
            played += std::string(i ? "," : "") + "\"bench-" + std::to_string(100000 + i) + "\"";
        Engine::Platform::Store().SetString(GW::AppSettings::STORED_PLAYED_STORIES, played + "]}");
        Runtime->CreateObject("AppSettings")->AddComponent<GW::AppSettings>();
#endif
        Content = &Runtime->Get<GW::ContentManager>();
        Runtime->RunFrame();
        if (!Content || Content->Stories().size() != static_cast<size_t>(stories))
            throw std::runtime_error("the content service did not load the generated stories");
    }
};

// A whole reload as the loader does it after a download: read, inflate, decode, replace. The
// replaced package is freed off the main thread, so its cost is not in the figure.
void BM_PackageLoad_ReloadContentData(benchmark::State& state) {
    ContentWorld world(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        world.Content->ReloadContentData();
        // The app reloads once; here the next reload must not share the allocator with the
        // release of the previous package.
        state.PauseTiming();
        Engine::WaitForOffThreadReleases();
        state.ResumeTiming();
    }
    state.counters["stories"] = static_cast<double>(world.Content->Stories().size());
}
BENCHMARK(BM_PackageLoad_ReloadContentData)
    ->Arg(1000)
    ->Arg(STORIES)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);

void BM_SortStories_5000(benchmark::State& state) {
    ContentWorld world;
    for (auto _ : state)
        world.Content->SortStories();
}
BENCHMARK(BM_SortStories_5000)->Unit(benchmark::kMillisecond);

#ifdef GW_HAS_SCENES
// The heap the story list takes per story: the list screen is opened over the loaded content and
// the heap in use is compared with before. Its rows are a screenful whatever the library's size;
// what grows is the row model, one small record per story.
void BM_StoryListHeap(benchmark::State& state) {
    const int stories = static_cast<int>(state.range(0));
    ContentWorld world(stories);
    GW::RegisterScenes(*world.Runtime);
    double perStory = 0;
    for (auto _ : state) {
        world.Runtime->LoadSceneImmediately(1);
        world.Runtime->RunFrame();
        const size_t before = mallinfo2().uordblks;
        world.Runtime->LoadSceneImmediately(2);
        // The screen starts in the first frame, its rows are bound in the second.
        world.Runtime->RunFrame();
        world.Runtime->RunFrame();
        const size_t after = mallinfo2().uordblks;
        perStory = (static_cast<double>(after) - static_cast<double>(before)) / stories;
    }
    state.counters["story_bytes"] = perStory;
    state.counters["list_mb"] = perStory * stories / (1 << 20);
}
BENCHMARK(BM_StoryListHeap)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif
#endif

#ifdef GW_HAS_TEXT_PREPROCESSOR
void BM_Preprocess_1MB_10000Tags(benchmark::State& state) {
    const std::string text = GW::Bench::MakeTaggedText(1 << 20, 10000);
    size_t length = 0;
    for (auto _ : state) {
        std::string out = GW::TextPreprocessor::Preprocess(text);
        length = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["output_bytes"] = static_cast<double>(length);
}
BENCHMARK(BM_Preprocess_1MB_10000Tags)->Unit(benchmark::kMillisecond);

// 320 KB of tags nested 80,000 deep: every level's error text holds the next level, the shape
// that made a rescanning expander quadratic.
void BM_Preprocess_Nested_320KB(benchmark::State& state) {
    const size_t depth = 80000;
    std::string text;
    for (size_t i = 0; i < depth; ++i)
        text += "[[";
    text += "i:who";
    for (size_t i = 0; i < depth; ++i)
        text += "]]";
    for (auto _ : state) {
        std::string out = GW::TextPreprocessor::Preprocess(text);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Preprocess_Nested_320KB)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(LibraryFixture::Base(), ec);
    return 0;
}
