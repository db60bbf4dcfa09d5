// Scene, prefab and sound files written to break the loaders: each is refused with the file and
// where in it, quickly, with a short message, and nothing is built from it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/assets.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/world.h"
#include "support/probes.h"

using namespace ql;

namespace {

namespace fs = std::filesystem;

// Loads damaged scene and prefab files through the engine from a scratch assets folder, then gives
// damaged WAV bytes to ParseWav() and one such file to the asset loader. Small helpers build the
// input: deeply nested JSON on one side, chunks with true or false sizes on the other. Errors are
// searched for expected fragments, not compared whole. The tests put back shared state they
// change, such as the log echo and the assets root.
std::string Repeat(std::string_view part, size_t times) {
  std::string out;
  out.reserve(part.size() * times);
  for (size_t i = 0; i < times; ++i) out += part;
  return out;
}

// `depth` objects, each the only child of the one before.
std::string NestedChildren(size_t depth) {
  // The closing brackets repeat as often as the opening part, so the text is valid JSON at any
  // depth. A depth of 2 gives {"objects": [{"name": "N", "children": [{"name": "N", "children":
  // []}]}]}.
  return R"({"objects": [)" + Repeat(R"({"name": "N", "children": [)", depth) + Repeat("]}", depth) + "]}";
}

struct HostileFile {
  const char* name;
  std::map<std::string, std::string> files;  // path under the assets folder -> content; "" for a FIFO
  std::vector<std::string> expected;         // fragments of the errors
};

TEST(HostileSceneFiles, AreRefusedWithFileAndPlaceAndAShortMessage) {
  // One megabyte, used as a key and as a component type. The messages quoting it must shorten it,
  // since each error has to stay below 2048 bytes.
  const std::string huge(1 << 20, 'x');
  const HostileFile cases[] = {
      {"a number no double holds",
       {{"scenes/GamePlay.json", R"({"objects": [{"components": [{"type": "Linker", "fields": {"speed": 1e400}}]}]})"}},
       {"GamePlay.json: line 1, column 73: not valid JSON (number overflow parsing '1e400')"}},
      {"a child index beyond 64 bits",
       {{"scenes/GamePlay.json",
         R"({"objects": [{"name": "A", "components": [{"type": "Linker", "fields": {"target": "/A/99999999999999999999999", "points": ["99999999999999999999999"]}}]}]})"}},
       {"the path '/A/99999999999999999999999' resolves to nothing",
        "the path '99999999999999999999999' resolves to nothing (relative to /A)"}},
      {"30,000 nested children",
       {{"scenes/GamePlay.json", NestedChildren(30000)}},
       {"GamePlay.json: /objects/0/children/0/children/0/", "nesting deeper than 128 levels"}},
      {"100,000 nested arrays in a value",
       {{"scenes/GamePlay.json", R"({"objects": [{"components": [{"type": "Linker", "fields": {"points": )" +
                                     std::string(100000, '[') + std::string(100000, ']') + "}}]}]}"}},
       {"GamePlay.json: /objects/0/components/0/fields/points/0/0/", "nesting deeper than 128 levels"}},
      {"a prefab nested too deep",
       {{"scenes/GamePlay.json", R"({"objects": [{"prefab": "deep"}]})"}, {"prefabs/deep.json", NestedChildren(30000)}},
       {"deep.json: /objects/0/children/0/", "nesting deeper than 128 levels"}},
      {"a megabyte of unknown key",
       {{"scenes/GamePlay.json", R"({"objects": [{"name": "A", ")" + huge + R"(": 1}]})"}},
       {"/objects/0/xxxxxxxx", "unknown key 'xxxxxxxx", "more bytes)"}},
      {"a megabyte of unknown component type",
       {{"scenes/GamePlay.json", R"({"objects": [{"components": [{"type": ")" + huge + R"("}]}]})"}},
       {"/objects/0/components/0/type: unknown component type 'xxxxxxxx", "more bytes)"}},
      {"a FIFO for a scene", {{"scenes/GamePlay.json", ""}}, {"GamePlay.json: is not a regular file"}},
  };
  Log::SetEcho(false);
  for (const HostileFile& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = fs::path(::testing::TempDir()) / "hostile_scene";
    // Starts each case from an empty folder: mkfifo fails if the name exists, and a prefab left by
    // another case could be found by this one.
    fs::remove_all(dir);
    fs::create_directories(dir / "scenes");
    fs::create_directories(dir / "prefabs");
    for (const auto& [path, content] : c.files) {
      if (content.empty()) {
        ASSERT_EQ(mkfifo((dir / path).c_str(), 0600), 0);
      } else {
        std::ofstream(dir / path, std::ios::binary) << content;
      }
    }
    // The engine is stopped and started again so that every case runs with its own folder as the
    // assets root.
    Engine::Shutdown();
    EngineConfig config;
    config.assetsRoot = dir.string();
    config.bootPrefab = "";
    Engine::Init(config);
    const LoadResult r = LoadSceneFile("GamePlay");
    EXPECT_TRUE(r.roots.empty()) << "a file with problems builds nothing";
    ASSERT_FALSE(r.errors.empty());
    // The errors are joined, so a case may find its fragments spread over several messages.
    // Printing only the first 200 bytes above keeps a failure readable even when a message is far
    // too long.
    std::string all;
    for (const std::string& e : r.errors) {
      EXPECT_LT(e.size(), 2048u) << e.substr(0, 200);
      all += e + "\n";
    }
    for (const std::string& fragment : c.expected) EXPECT_NE(all.find(fragment), std::string::npos) << all;
    Engine::Shutdown();
    fs::remove_all(dir);
  }
  Log::SetEcho(true);
}

// A WAV file: RIFF header, then chunks as given.
std::string Wav(const std::vector<std::pair<std::string, std::string>>& chunks, std::uint32_t riffSize = 0) {
  // Puts the lowest byte first, as RIFF requires: 44100 is 0xAC44 and becomes 44 AC 00 00.
  const auto le = [](std::uint64_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
    return out;
  };
  std::string body = "WAVE";
  // Chunks start at even offsets, so data of odd length gets one zero byte after it. The declared
  // size does not include that byte.
  for (const auto& [id, data] : chunks) body += id + le(data.size(), 4) + data + std::string(data.size() & 1, '\0');
  // A riffSize of 0 stands for the true size, which counts the four letters of "WAVE" but not the
  // eight bytes before them.
  return "RIFF" + le(riffSize ? riffSize : body.size(), 4) + body;
}

std::string Fmt(int channels, std::uint32_t rate, int bits = 16) {
  const auto le = [](std::uint64_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
    return out;
  };
  // Bytes per sample frame, covering all channels: 2 channels of 16 bits give 4, and at 44100 Hz
  // the byte rate is 176400.
  const std::uint32_t block = static_cast<std::uint32_t>(channels * bits / 8);
  // The fields add up to 16 bytes: format tag 1 for PCM, channels, sample rate, byte rate, frame
  // size and bits per sample.
  return le(1, 2) + le(static_cast<std::uint64_t>(channels), 2) + le(rate, 4) + le(rate * block, 4) + le(block, 2) +
         le(static_cast<std::uint64_t>(bits), 2);
}

// The same chunk header with a declared size of its own, followed by `actual` bytes.
std::string Lying(const std::string& id, std::uint32_t declared, size_t actual) {
  // No padding byte is added, and the declared size is written as given even when it differs from
  // the bytes that follow.
  std::string out = id;
  for (int i = 0; i < 4; ++i) out += static_cast<char>((declared >> (8 * i)) & 0xff);
  return out + std::string(actual, '\0');
}

TEST(HostileWavFiles, DeclaredSizesAreCheckedBeforeUse) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;  // empty: readable, 1 s long
  };
  // A 16-byte stereo format. With 44100 * 4 bytes of data at 176400 bytes per second it describes
  // exactly one second of sound.
  const std::string second = Fmt(2, 44100);
  // Just the 12-byte header, with a RIFF size of 4. Chunks appended to it do not update that size,
  // so the expected messages rest on the number of bytes really present.
  const std::string riffWave = Wav({});
  const Case cases[] = {
      {"a sound", Wav({{"fmt ", second}, {"LIST", "info"}, {"data", std::string(44100 * 4, '\0')}}), ""},
      {"a format chunk of 4 GB", riffWave + Lying("fmt ", 0xFFFFFFF0u, 16),
       "the 'fmt ' chunk declares 4294967280 bytes but the file has only 16"},
      {"a data chunk past the end", Wav({{"fmt ", second}}) + Lying("data", 1000000, 10),
       "the 'data' chunk declares 1000000 bytes but the file has only 10"},
      {"an unknown chunk past the end", riffWave + Lying("junk", 0x7FFFFFFFu, 0), "the 'junk' chunk declares"},
      {"not RIFF", "RIFX" + riffWave.substr(4), "not a RIFF/WAVE file"},
      {"cut inside the header", riffWave.substr(0, 10), "not a RIFF/WAVE file"},
      {"a format chunk too short", Wav({{"fmt ", second.substr(0, 8)}, {"data", "abcd"}}), "format chunk is too short"},
      {"no channels", Wav({{"fmt ", Fmt(0, 44100)}, {"data", "abcd"}}), "unusable format: 0 channels"},
      {"no sample rate", Wav({{"fmt ", Fmt(2, 0)}, {"data", "abcd"}}), "unusable format"},
      {"data before format", Wav({{"data", "abcd"}, {"fmt ", second}}), "no format or data chunk"},
      {"ten thousand empty chunks", riffWave + Repeat(Lying("pad ", 0, 0), 10000) + Lying("data", 0, 0),
       "no format or data chunk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto readAt = [&](std::uint64_t offset, void* out, std::size_t n) {
      // The offset is tested first so that the subtraction cannot wrap around; adding offset and n
      // could overflow for very large values.
      if (offset > c.bytes.size() || n > c.bytes.size() - offset) return false;
      std::memcpy(out, c.bytes.data() + offset, n);
      return true;
    };
    AudioClip clip;
    std::string error;
    const bool ok = ParseWav(readAt, c.bytes.size(), clip, error);
    EXPECT_EQ(ok, c.error.empty()) << error;
    if (ok) {
      EXPECT_FLOAT_EQ(clip.length, 1.0f);
      EXPECT_EQ(clip.channels, 2);
      EXPECT_EQ(clip.sampleRate, 44100);
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }

  // The same check on a file, through the asset loader the scene files use.
  const fs::path dir = fs::path(::testing::TempDir()) / "hostile_wav";
  fs::create_directories(dir / "clips");
  std::ofstream(dir / "clips/huge.wav", std::ios::binary) << riffWave + Lying("fmt ", 0xFFFFFFF0u, 16);
  // Root and cache are shared by the whole process. The old root is kept for restoring, and the
  // cache is cleared on both changes so that no result from one root is served under the other.
  const std::string root = assets::Root();
  assets::SetRoot(dir.string());
  assets::ClearCache();
  std::string error;
  EXPECT_EQ(assets::Load<AudioClip>("clips/huge.wav", error), nullptr);
  EXPECT_NE(error.find("declares 4294967280 bytes"), std::string::npos) << error;
  assets::SetRoot(root);
  assets::ClearCache();
  fs::remove_all(dir);
}

}  // namespace
