// Encodes pictures with each JPEG encoder of Imbrix, as its results are written (progressive,
// the encoder's own quality scale), at each quality: writes every result and prints a CSV line
// per result, "photo,encoder,quality,bytes,ms", ms being the fastest of RUNS encodes of the
// picture alone (no decode, no file).
//   imbrix-encoders OUT_FOLDER RUNS QUALITY,QUALITY,... PICTURE.png...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/codecs/Decoder.h"
#include "engine/codecs/Encoder.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads the whole file into a Buffer and always decodes it as PNG, whatever its name says.
imbrix::Raster ReadPicture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> file((std::istreambuf_iterator<char>(in)), {});
  imbrix::Buffer data(file.size());
  std::memcpy(data.Data(), file.data(), file.size());
  const auto decoder = imbrix::OpenDecoder(imbrix::ImageFormat::Png, std::move(data),
                                           imbrix::MetadataParts::OrientationAndProfile, SIZE_MAX);
  imbrix::Raster picture(decoder->Width(), decoder->Height());
  decoder->DecodeInto(picture, 1, {255, 255, 255});
  return picture;
}

// "/tmp/shots/photo.v2.png" gives "photo.v2"; without a slash, npos + 1 is 0 and the whole name is
// kept; without a dot, the whole name is kept.
std::string Stem(const std::string& path) {
  const std::string name = path.substr(path.find_last_of('/') + 1);
  return name.substr(0, name.find_last_of('.'));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: imbrix-encoders OUT_FOLDER RUNS QUALITY,... PICTURE.png...\n");
    return 2;
  }
  const std::string out = argv[1];
  // A RUNS of 0, or one that is not a number, still gives one run.
  const int runs = std::max(1, std::atoi(argv[2]));
  std::vector<int> qualities;
  std::stringstream list(argv[3]);
  // "80,90" gives {80, 90}; stoi throws on a part that is not a number.
  for (std::string q; std::getline(list, q, ',');) qualities.push_back(std::stoi(q));
  const struct {
    const char* name;
    imbrix::JpegLibrary library;
  } encoders[] = {{"libjpeg-turbo", imbrix::JpegLibrary::LibjpegTurbo},
                  {"jpegli", imbrix::JpegLibrary::Jpegli}};
  std::printf("photo,encoder,quality,bytes,ms\n");
  for (int i = 4; i < argc; ++i) {
    const imbrix::Raster picture = ReadPicture(argv[i]);
    const std::string stem = Stem(argv[i]);
    for (const auto& encoder : encoders) {
      // Made once per picture and encoder, then reused for every quality and run.
      const auto made = imbrix::MakeEncoder(imbrix::ImageFormat::Jpeg, {.Jpeg = encoder.library});
      for (const int quality : qualities) {
        imbrix::Buffer result;
        // The first run always replaces this starting value; keeping the minimum over the runs
        // leaves out slower outliers.
        double fastest = 1e9;
        for (int run = 0; run < runs; ++run) {
          const auto start = Clock::now();
          result = made->Encode(picture, {}, quality);
          fastest = std::min(
              fastest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        // For example OUT/photo.jpegli.90.jpg.
        const std::string path =
            out + "/" + stem + "." + encoder.name + "." + std::to_string(quality) + ".jpg";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(result.Data()),
                   static_cast<std::streamsize>(result.Size()));
        std::printf("%s,%s,%d,%zu,%.2f\n", stem.c_str(), encoder.name, quality, result.Size(),
                    fastest);
        // Flushing after each line shows progress at once when the output goes to a pipe or a
        // file.
        std::fflush(stdout);
      }
    }
  }
}
