#include "platform/assets.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include <unistd.h>

#include "platform/log.h"
#include "platform/model.h"

namespace ql {

const char* AssetKindName(AssetKind kind) {
  switch (kind) {
    case AssetKind::Any: return "asset";
    case AssetKind::AudioClip: return "sound clip (.wav)";
    case AssetKind::Sprite: return "sprite (.png)";
    case AssetKind::Texture: return "texture (.png)";
    case AssetKind::Font: return "font (.ttf)";
    case AssetKind::Model: return "model (.glb)";
  }
  return "asset";
}

namespace assets {
namespace {

struct AssetState {
  std::string root;
  std::map<std::string, std::shared_ptr<const Asset>, std::less<>> cache;
};
AssetState& S() {
  static AssetState s;
  return s;
}

std::vector<unsigned char> ReadHead(const std::string& path, size_t n) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> buf(n);
  in.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(n));
  buf.resize(static_cast<size_t>(in.gcount()));
  return buf;
}

uint32_t Le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Be32(const unsigned char* p) { return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

// Walks the RIFF chunks for the format and the size of the sample data.
bool ReadWav(const std::string& file, AudioClip& clip, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  unsigned char hdr[12];
  if (!in.read(reinterpret_cast<char*>(hdr), 12) || std::string(reinterpret_cast<char*>(hdr), 4) != "RIFF" ||
      std::string(reinterpret_cast<char*>(hdr + 8), 4) != "WAVE") {
    error = "not a RIFF/WAVE file";
    return false;
  }
  uint32_t byteRate = 0;
  while (in) {
    unsigned char ch[8];
    if (!in.read(reinterpret_cast<char*>(ch), 8)) break;
    std::string id(reinterpret_cast<char*>(ch), 4);
    uint32_t size = Le32(ch + 4);
    if (id == "fmt ") {
      std::vector<unsigned char> fmt(size);
      if (size < 16 || !in.read(reinterpret_cast<char*>(fmt.data()), size)) break;
      clip.channels = Le16(&fmt[2]);
      clip.sampleRate = static_cast<int>(Le32(&fmt[4]));
      byteRate = Le32(&fmt[8]);
      if (size & 1) in.ignore(1);
    } else if (id == "data") {
      if (byteRate == 0) break;
      clip.length = static_cast<float>(static_cast<double>(size) / byteRate);
      return true;
    } else {
      in.ignore(size + (size & 1));
    }
  }
  error = "no format or data chunk";
  return false;
}

bool ReadPngSize(const std::string& file, int& w, int& h, std::string& error) {
  auto head = ReadHead(file, 24);
  static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (head.size() < 24 || !std::equal(sig, sig + 8, head.begin()) ||
      std::string(reinterpret_cast<char*>(&head[12]), 4) != "IHDR") {
    error = "not a PNG image";
    return false;
  }
  w = static_cast<int>(Be32(&head[16]));
  h = static_cast<int>(Be32(&head[20]));
  return true;
}

std::string ExeDir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = 0;
  return std::filesystem::path(buf).parent_path().string();
}

}  // namespace

const std::string& Root() {
  if (S().root.empty()) S().root = DefaultRoot();
  return S().root;
}

void SetRoot(std::string root) {
  S().root = std::move(root);
  S().cache.clear();
}

std::string DefaultRoot() {
  if (const char* env = std::getenv("QUADLINE_ASSETS"); env && *env) return env;
#ifndef QL_INSTALLED_ASSETS
#define QL_INSTALLED_ASSETS "../share/quadline/assets"
#endif
  std::filesystem::path installed = std::filesystem::path(ExeDir()) / QL_INSTALLED_ASSETS;
  std::error_code ec;
  if (std::filesystem::is_directory(installed / "scenes", ec)) return installed.lexically_normal().string();
  return QL_SOURCE_ASSETS;
}

std::shared_ptr<const Asset> Load(AssetKind kind, std::string_view path, std::string& error) {
  AssetState& s = S();
  std::string key = std::string(path);
  if (auto it = s.cache.find(key); it != s.cache.end()) return it->second;
  if (key.empty() || key.find("..") != std::string::npos || key.front() == '/') {
    error = "asset paths are relative to the assets folder and may not leave it";
    return nullptr;
  }
  std::string file = Root() + "/" + key;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    error = "no such file under " + Root();
    return nullptr;
  }
  std::string ext = std::filesystem::path(key).extension().string();
  std::shared_ptr<Asset> asset;
  switch (kind) {
    case AssetKind::AudioClip: {
      auto clip = std::make_shared<AudioClip>();
      if (ext != ".wav") {
        error = "sound clips are .wav files";
        return nullptr;
      }
      if (!ReadWav(file, *clip, error)) return nullptr;
      asset = clip;
      break;
    }
    case AssetKind::Sprite: {
      auto sp = std::make_shared<Sprite>();
      if (!ReadPngSize(file, sp->width, sp->height, error)) return nullptr;
      asset = sp;
      break;
    }
    case AssetKind::Texture: {
      auto tx = std::make_shared<Texture>();
      if (!ReadPngSize(file, tx->width, tx->height, error)) return nullptr;
      asset = tx;
      break;
    }
    case AssetKind::Font: {
      if (ext != ".ttf") {
        error = "fonts are .ttf files";
        return nullptr;
      }
      asset = std::make_shared<Font>();
      break;
    }
    case AssetKind::Model: {
      if (ext != ".glb") {
        error = "models are glTF binary files (.glb)";
        return nullptr;
      }
      models::Reader read = models::reader();
      if (!read) {
        error = "this build has no model reader";
        return nullptr;
      }
      auto model = std::make_shared<Model>();
      if (!read(file, *model, error)) return nullptr;
      asset = model;
      break;
    }
    case AssetKind::Any: asset = std::make_shared<Font>(); break;
  }
  asset->path = key;
  s.cache.emplace(key, asset);
  return asset;
}

void ClearCache() { S().cache.clear(); }

}  // namespace assets
}  // namespace ql
