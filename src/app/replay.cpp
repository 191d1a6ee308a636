/*
 * Turns a recorded run into one binary string and back, and moves that string to and from disk.
 * EncodeReplay writes a magic, a version, the run's settings, the starting preferences, the frames
 * and the recorded end, then a trailer with an end marker and a checksum. DecodeReplay walks the
 * same fields in the same order, skips those an older version lacks, and throws ReplayError naming
 * the file and the problem. The two must change together, since the format carries no field names
 * or tags.
 */
#include "app/replay.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <span>
#include <fstream>
#include <sstream>

#include "app/file_write.h"

namespace pq::app {

static_assert(std::endian::native == std::endian::little, "replay files are written in the machine's byte order");
static_assert(kKeyCount <= 64, "held keys are stored in 64 bits");

namespace {

constexpr char kMagic[8] = {'P', 'Q', 'R', 'E', 'P', 'L', 'A', 'Y'};
constexpr char kEnd[4] = {'E', 'N', 'D', '!'};
// Far more than any real run: a count beyond these is a damaged file, not a long game.
constexpr uint32_t kMaxFrames = 10'000'000;
// Like the frame limit, this is compared before the loop runs, so a damaged count fails at once
// with its number in the message.
constexpr uint32_t kMaxPreferences = 100'000;
constexpr uint32_t kMaxString = 4096;

// 64-bit FNV-1a: xor first, then multiply. The cast to uint8_t matters where char is signed, as a
// byte above 127 would otherwise extend its sign into the upper bits and change the hash. Empty
// input gives the starting value.
uint64_t Fnv(const char* data, size_t n) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < n; ++i) {
    h ^= uint8_t(data[i]);
    h *= 0x100000001b3ull;
  }
  return h;
}

// Appends values back to back, with no padding or alignment between them.
class Writer {
 public:
  // The type of the argument sets the width in the file, which is why callers cast: passing a
  // wider type shifts everything after it and breaks the matching Get.
  template <class T>
  void Put(T v) {
    static_assert(std::is_trivially_copyable_v<T>);
    out_.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  void Raw(const char* p, size_t n) { out_.append(p, n); }
  // A 32-bit length, then the bytes with no terminator: "ab" takes 4 + 2 = 6 bytes.
  void Text(const std::string& s) {
    Put(uint32_t(s.size()));
    Raw(s.data(), s.size());
  }
  std::string& bytes() { return out_; }

 private:
  std::string out_;
};

// Reads values from the front of the string up to end, which may lie before the string's real end.
// It keeps references to the bytes and the file name, so both must outlive it.
class Reader {
 public:
  Reader(const std::string& bytes, size_t end, const std::string& file) : bytes_(bytes), end_(end), file_(file) {}
  template <class T>
  T Get(const char* what) {
    T v;
    Need(sizeof v, what);
    // Copied rather than read through a cast pointer, because fields follow one another unpadded
    // and may start at any address.
    std::memcpy(&v, bytes_.data() + at_, sizeof v);
    at_ += sizeof v;
    return v;
  }
  std::string Text(const char* what) {
    const uint32_t n = Get<uint32_t>(what);
    // Checked before the room is, so a damaged length is reported as such and not as a file cut
    // short.
    if (n > kMaxString) Fail(std::string(what) + " is " + std::to_string(n) + " bytes long");
    Need(n, what);
    std::string s = bytes_.substr(at_, n);
    at_ += n;
    return s;
  }
  [[noreturn]] void Fail(const std::string& problem) const { throw ReplayError(file_ + ": " + problem); }
  void SetContext(std::string context) { context_ = std::move(context); }
  size_t at() const { return at_; }

 private:
  void Need(size_t n, const char* what) const {
    // at_ moves on only after this check has passed, so it stays at or below end_ and the
    // subtraction cannot wrap; at_ + n could.
    if (end_ - at_ < n) Fail("cut short" + context_ + " (no room for the " + what + ")");
  }
  const std::string& bytes_;
  size_t end_;
  const std::string& file_;
  size_t at_ = 0;
  std::string context_;
};

// --- The store's changes and the recorded end (version 3) ---

constexpr uint16_t kMaxStoreChanges = 0xffff;

// Each change is a key, a kind byte (0 integer, 1 float, 2 removed) and four bytes of value. The
// count and the loop share n, so they agree when a list is longer than 65535; changes past that
// are not written.
void PutStoreChanges(Writer& w, const std::vector<PreferenceChange>& changes) {
  const size_t n = std::min<size_t>(changes.size(), kMaxStoreChanges);
  w.Put(uint16_t(n));
  for (const PreferenceChange& c : std::span(changes).first(n)) {
    w.Text(c.entry.key);
    if (c.removed) {
      w.Put(uint8_t(2));
      // A filler, so that a removal has the same shape as the other kinds and GetStoreChanges can
      // read four bytes whatever the kind.
      w.Put(int32_t(0));
    } else if (c.entry.type == PreferenceType::Float) {
      w.Put(uint8_t(1));
      w.Put(c.entry.floatValue);
    } else {
      w.Put(uint8_t(0));
      w.Put(int32_t(c.entry.intValue));
    }
  }
}

std::vector<PreferenceChange> GetStoreChanges(Reader& in, uint32_t frame) {
  const uint16_t n = in.Get<uint16_t>("store change count");
  std::vector<PreferenceChange> out;
  out.reserve(n);
  for (uint16_t i = 0; i < n; ++i) {
    PreferenceChange c;
    c.entry.key = in.Text("store change key");
    const uint8_t kind = in.Get<uint8_t>("store change kind");
    if (kind > 2) in.Fail("frame " + std::to_string(frame) + " has a store change of unknown kind " + std::to_string(kind));
    c.removed = kind == 2;
    if (kind == 1) {
      c.entry.type = PreferenceType::Float;
      c.entry.floatValue = in.Get<float>("store change value");
      // The file holds one number per change; the entry's other number is worked out from it here,
      // and for integers below.
      c.entry.intValue = PreferenceFloatToInt(c.entry.floatValue);
    } else {
      // Kind 2 comes this way too: its filler must be consumed to reach the next change, and is
      // then replaced by 0.
      c.entry.intValue = in.Get<int32_t>("store change value");
      if (kind == 0) c.entry.floatValue = float(c.entry.intValue);
      else c.entry.intValue = 0;
    }
    out.push_back(std::move(c));
  }
  return out;
}

void PutRecordedEnd(Writer& w, const std::optional<RecordedEnd>& end) {
  const RecordedEnd known = end.value_or(RecordedEnd{});
  w.Put(known.frames);
  w.Put(known.stateHash);
}

// Two zeros stand for "no end recorded", so an end whose frame count and hash are both 0 also
// comes back as nullopt.
std::optional<RecordedEnd> GetRecordedEnd(Reader& in) {
  RecordedEnd end;
  end.frames = in.Get<uint64_t>("recorded frame count");
  end.stateHash = in.Get<uint64_t>("recorded state hash");
  if (end.frames == 0 && end.stateHash == 0) return std::nullopt;  // written without one
  return end;
}

// Mouse buttons take the bits from 0 up and the gamepad's fire takes bit 3; EncodeReplay adds
// restart as bit 7. Button 0 with fire gives 1 + 8 = 9, and with a restart 0x89.
uint8_t PackButtons(const RawInput& in) {
  uint8_t bits = 0;
  for (int i = 0; i < kMouseButtonCount; ++i)
    if (in.mouseButtons[size_t(i)]) bits |= uint8_t(1u << i);
  if (in.gamepadFire) bits |= 1u << 3;
  return bits;
}

}  // namespace

// Writes the newest layout whatever the replay was read from. A new field needs a higher
// kReplayVersion and a version test at the same place in DecodeReplay, or older files would be
// read out of step.
std::string EncodeReplay(const Replay& r) {
  Writer w;
  w.Raw(kMagic, sizeof kMagic);
  w.Put(kReplayVersion);
  w.Put(r.seed);
  w.Put(uint8_t(r.handheld));
  w.Put(r.refreshRate);
  w.Put(uint8_t(r.ads));
  w.Text(r.scene);
  w.Put(r.sceneDigest);
  w.Put(uint32_t(r.preferences.size()));
  for (const PreferenceEntry& p : r.preferences) {
    w.Text(p.key);
    w.Put(uint8_t(p.type == PreferenceType::Float));
    if (p.type == PreferenceType::Float) w.Put(p.floatValue);
    else w.Put(int32_t(p.intValue));
  }
  w.Put(uint32_t(r.frames.size()));
  for (const ReplayFrame& f : r.frames) {
    w.Put(f.step);
    w.Put(f.screenWidth);
    w.Put(f.screenHeight);
    w.Put(uint64_t(f.input.keys.to_ullong()));
    w.Put(uint8_t(PackButtons(f.input) | (f.restart ? 0x80 : 0)));
    w.Put(f.input.gamepadLeftX);
    w.Put(f.input.gamepadLeftY);
    w.Put(f.input.mousePosition.x);
    w.Put(f.input.mousePosition.y);
    w.Put(uint8_t(f.pointers.size()));
    for (const PointerEvent& e : f.pointers) {
      w.Put(uint8_t(e.phase));
      w.Put(e.id);
      w.Put(e.pixel.x);
      w.Put(e.pixel.y);
    }
    w.Put(uint16_t(std::min<size_t>(f.adverts.size(), 0xffff)));
    for (const HouseAdNetwork::Recorded& a : std::span(f.adverts).first(std::min<size_t>(f.adverts.size(), 0xffff))) {
      w.Put(uint32_t(a.id));
      w.Put(uint8_t(a.say));
    }
    PutStoreChanges(w, f.storeChanges);
  }
  PutRecordedEnd(w, r.end);
  // Taken before the end marker goes in, so it covers everything from the magic to the recorded
  // end but not the trailer.
  const uint64_t check = Fnv(w.bytes().data(), w.bytes().size());
  w.Raw(kEnd, sizeof kEnd);
  w.Put(check);
  // bytes() returns a reference, so without the move the whole replay would be copied.
  return std::move(w.bytes());
}

// Checks run from the particular to the general: bad fields are reported where they are met, then
// a missing trailer, then stray bytes, and the checksum last. A damaged file thus gets the most
// exact message available.
Replay DecodeReplay(const std::string& bytes, const std::string& file) {
  constexpr size_t kTrailer = sizeof kEnd + sizeof(uint64_t);
  Reader in(bytes, bytes.size(), file);
  if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
    in.Fail("not a Pebblequay replay (it does not start with PQREPLAY)");
  // Read up to where the trailer must start; what is missing shows as "cut short".
  const bool hasTrailer = bytes.size() >= sizeof kMagic + kTrailer &&
                          std::memcmp(bytes.data() + bytes.size() - kTrailer, kEnd, sizeof kEnd) == 0;
  // Stops short of the trailer so its bytes cannot pass for fields: with the 12-byte trailer, a
  // 100-byte file is read up to byte 88.
  Reader body(bytes, hasTrailer ? bytes.size() - kTrailer : bytes.size(), file);
  // Already compared above; this steps over its eight bytes.
  body.Get<uint64_t>("magic");
  const uint32_t version = body.Get<uint32_t>("version");
  if (version < 1 || version > kReplayVersion)
    body.Fail("version " + std::to_string(version) + " is not one this build reads (it reads " + std::to_string(kReplayVersion) + ")");
  Replay r;
  r.seed = body.Get<uint64_t>("seed");
  r.handheld = body.Get<uint8_t>("device kind") != 0;
  r.refreshRate = body.Get<uint16_t>("refresh rate");
  // Version 1 files have no such byte, so r.ads keeps its default.
  if (version >= 2) {
    const uint8_t mode = body.Get<uint8_t>("advert mode");
    if (mode > uint8_t(AdsMode::Flaky)) body.Fail("has unknown advert mode " + std::to_string(mode));
    r.ads = AdsMode(mode);
  }
  r.scene = body.Text("scene name");
  if (version >= 3) r.sceneDigest = body.Get<uint64_t>("scene digest");
  const uint32_t prefs = body.Get<uint32_t>("preference count");
  if (prefs > kMaxPreferences) body.Fail("claims " + std::to_string(prefs) + " preferences");
  for (uint32_t i = 0; i < prefs; ++i) {
    PreferenceEntry p;
    p.key = body.Text("preference key");
    const uint8_t type = body.Get<uint8_t>("preference type");
    if (type > 1) body.Fail("preference \"" + p.key + "\" has unknown type " + std::to_string(type));
    p.type = type ? PreferenceType::Float : PreferenceType::Int;
    if (type) p.floatValue = body.Get<float>("preference value");
    else p.intValue = body.Get<int32_t>("preference value");
    r.preferences.push_back(std::move(p));
  }
  const uint32_t frames = body.Get<uint32_t>("frame count");
  if (frames > kMaxFrames) body.Fail("claims " + std::to_string(frames) + " frames");
  r.frames.reserve(frames);
  for (uint32_t i = 0; i < frames; ++i) {
    // i counts the frames read whole, so a file ending inside the fourth of ten says "cut short
    // after frame 3 of 10" and names the field.
    body.SetContext(" after frame " + std::to_string(i) + " of " + std::to_string(frames));
    ReplayFrame f;
    f.step = body.Get<float>("frame step");
    // The finite test also catches NaN, which the comparison with 0 would let through.
    if (!std::isfinite(f.step) || f.step < 0) body.Fail("frame " + std::to_string(i) + " has a frame step of " + std::to_string(f.step));
    f.screenWidth = body.Get<uint16_t>("screen width");
    f.screenHeight = body.Get<uint16_t>("screen height");
    const uint64_t keys = body.Get<uint64_t>("keys");
    // Building the key set from the number would silently drop bits beyond its size, and the run
    // would play without those keys.
    if (keys >> kKeyCount) body.Fail("frame " + std::to_string(i) + " holds keys this build does not have");
    f.input.keys = decltype(f.input.keys)(keys);
    const uint8_t buttons = body.Get<uint8_t>("buttons");
    for (int b = 0; b < kMouseButtonCount; ++b) f.input.mouseButtons[size_t(b)] = (buttons >> b) & 1;
    f.input.gamepadFire = (buttons >> 3) & 1;
    f.restart = (buttons >> 7) & 1;
    f.input.gamepadLeftX = body.Get<float>("stick");
    f.input.gamepadLeftY = body.Get<float>("stick");
    f.input.mousePosition.x = body.Get<float>("mouse position");
    f.input.mousePosition.y = body.Get<float>("mouse position");
    const uint8_t events = body.Get<uint8_t>("pointer count");
    for (uint8_t e = 0; e < events; ++e) {
      PointerEvent p;
      const uint8_t phase = body.Get<uint8_t>("pointer phase");
      // Compared as a number before the cast, so no PointerPhase outside the enum's range gets
      // into the replay.
      if (phase > uint8_t(PointerPhase::Up)) body.Fail("frame " + std::to_string(i) + " has a pointer event of unknown phase");
      p.phase = PointerPhase(phase);
      p.id = body.Get<int32_t>("pointer id");
      p.pixel.x = body.Get<float>("pointer position");
      p.pixel.y = body.Get<float>("pointer position");
      f.pointers.push_back(p);
    }
    // Version 1 has no count here; 0 skips the loop without consuming anything.
    const uint16_t answers = version >= 2 ? body.Get<uint16_t>("advert answer count") : 0;
    for (uint16_t a = 0; a < answers; ++a) {
      HouseAdNetwork::Recorded answer;
      answer.id = body.Get<uint32_t>("advert id");
      const uint8_t say = body.Get<uint8_t>("advert answer");
      if (say >= HouseAdNetwork::kSayCount) body.Fail("frame " + std::to_string(i) + " has an advert answer of unknown kind");
      answer.say = HouseAdNetwork::Say(say);
      f.adverts.push_back(answer);
    }
    if (version >= 3) f.storeChanges = GetStoreChanges(body, i);
    r.frames.push_back(std::move(f));
  }
  // The fields that follow belong to no frame, so a cut there must not be blamed on the last one.
  body.SetContext("");
  if (version >= 3) r.end = GetRecordedEnd(body);
  if (!hasTrailer) body.Fail("cut short (the end marker is missing)");
  // Equality means the counts in the file led exactly to the trailer. Bytes left over suggest a
  // count that is too small or a layout read out of step.
  if (body.at() != bytes.size() - kTrailer) body.Fail("has " + std::to_string(bytes.size() - kTrailer - body.at()) + " stray bytes before its end marker");
  uint64_t stored;
  std::memcpy(&stored, bytes.data() + bytes.size() - sizeof stored, sizeof stored);
  if (stored != Fnv(bytes.data(), bytes.size() - kTrailer)) body.Fail("damaged (its checksum does not match)");
  return r;
}

uint64_t FnvDigest(std::string_view bytes) { return Fnv(bytes.data(), bytes.size()); }

void WriteReplay(const Replay& replay, const std::filesystem::path& file) {
  // Through a neighbour: an old replay under this name survives a write that fails.
  std::string error;
  if (!WriteWholeFile(file, EncodeReplay(replay), error)) throw ReplayError(error);
}

Replay ReadReplay(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ReplayError(file.string() + ": cannot be opened");
  std::ostringstream bytes;
  // An empty file leaves the string empty, and DecodeReplay then refuses it for lacking the magic.
  bytes << in.rdbuf();
  return DecodeReplay(bytes.str(), file.string());
}

}  // namespace pq::app
