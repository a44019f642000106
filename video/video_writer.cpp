// The video writer behind libvelmo-video.so: libavformat muxes, libavcodec encodes, libswscale
// turns B, G, R, X frames into YUV and libswresample the song into the audio encoder's format.
// The song is read as a stream (AudioFileReader) and encoded a frame's worth at a time, so a
// long song never sits in memory. Output goes to PATH.part and is renamed at the end.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio_file.h"
#include "platform/video_output.h"

namespace velmo {

namespace {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

struct Choice {
  const char* video;
  const char* audio;
};

Choice CodecsFor(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".webm") return {"libvpx-vp9", "libopus"};
  if (ext == ".mp4") return {"libx264", "aac"};
  return {"libx264", "flac"};
}

// One encoder and its stream.
struct Coded {
  // Owned here, while the stream belongs to the format context and is freed with it.
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  ~Coded() { avcodec_free_context(&codec); }
};

// Calls come in the order OpenSong, AddFrame for each picture, Finish. The encoders and the output
// file are set up by the first AddFrame, because the picture size is not known earlier.
class VideoWriter final : public FrameWriter {
 public:
  VideoWriter(std::string path, uint32_t frameMs, std::string audioPath)
      : path_(std::move(path)),
        part_(path_ + ".part"),
        frameMs_(frameMs),
        audioPath_(std::move(audioPath)) {}

  ~VideoWriter() override {
    if (out_ != nullptr) {
      // The file is closed before its context is freed and before the partial output is deleted.
      // After a successful Finish, pb is already null and finished_ keeps the removal from
      // running.
      if (out_->pb != nullptr) avio_closep(&out_->pb);
      avformat_free_context(out_);
      std::error_code ec;
      if (!finished_) std::filesystem::remove(part_, ec);
    }
    sws_freeContext(sws_);
    swr_free(&swr_);
    if (fifo_ != nullptr) av_audio_fifo_free(fifo_);
    av_frame_free(&picture_);
    av_packet_free(&packet_);
  }

  // Opens the song first so that a bad song fails before any frame is made.
  bool OpenSong(std::string* error) {
    if (audioPath_.empty()) return true;
    return song_.Open(audioPath_, error);
  }

  bool AddFrame(const gfx::Surface& frame, const OutputColour* palette,
                std::string* error) override {
    // The first frame fixes the size for the whole video, since the encoder and the scaler are
    // opened for it.
    if (out_ == nullptr && !Start(frame.width, frame.height, error)) return false;
    if (frame.width != width_ || frame.height != height_) {
      *error = "frames of different sizes cannot go into one video: " + path_;
      return false;
    }
    ToBgrx(frame, palette);
    const uint8_t* src[1] = {bgrx_.data()};
    const int srcStride[1] = {width_ * 4};
    // The encoder may still hold a reference to the previous picture's buffer. This gives picture_
    // a buffer of its own in that case, so that scaling does not overwrite a picture waiting to be
    // encoded.
    if (av_frame_make_writable(picture_) < 0) return Fail("cannot prepare a picture", error);
    sws_scale(sws_, src, srcStride, 0, height_, picture_->data, picture_->linesize);
    // One tick of the encoder's time base is one frame time, so the plain picture count serves as
    // the timestamp.
    picture_->pts = frames_++;
    if (!Encode(video_, picture_, error)) return false;
    // Audio follows to the end of the picture just added, which keeps both streams close together
    // in the file. With 40 ms frames, the third picture brings the audio up to 120 ms.
    return EncodeAudioUpTo(static_cast<uint64_t>(frames_) * frameMs_, false, error);
  }

  bool Finish(std::string* error) override {
    if (out_ == nullptr) {
      *error = "no frame was rendered for " + path_;
      return false;
    }
    // The order matters: the rest of the song goes in first, then both encoders are flushed, and
    // only then can the trailer be written, as it closes the stream data.
    if (!EncodeAudioUpTo(static_cast<uint64_t>(frames_) * frameMs_, true, error)) return false;
    if (!Encode(video_, nullptr, error)) return false;
    if (audio_.codec != nullptr && !Encode(audio_, nullptr, error)) return false;
    const int rc = av_write_trailer(out_);
    if (rc < 0) return Fail("cannot finish " + path_ + ": " + AvError(rc), error);
    // Closing writes out what is still buffered, so the file is complete before it takes its final
    // name.
    avio_closep(&out_->pb);
    std::error_code ec;
    std::filesystem::rename(part_, path_, ec);
    if (ec) return Fail("cannot write " + path_ + ": " + ec.message(), error);
    // Set only after the rename; until then the destructor deletes the .part file.
    finished_ = true;
    return true;
  }

 private:
  // Returns false so that callers can write "return Fail(...)" or "pointer != nullptr ||
  // Fail(...)".
  static bool Fail(const std::string& why, std::string* error) {
    *error = why;
    return false;
  }

  bool Start(int32_t width, int32_t height, std::string* error) {
    width_ = width;
    height_ = height;
    const Choice choice = CodecsFor(path_);
    // The container is guessed from the final path, because the .part ending would say nothing
    // about the format.
    int rc = avformat_alloc_output_context2(&out_, nullptr, nullptr, path_.c_str());
    if (rc < 0 || out_ == nullptr)
      return Fail("cannot make a video " + path_ + ": " + AvError(rc), error);
    // Asks the muxer to leave out random or changing data, so equal input can give equal files.
    out_->flags |= AVFMT_FLAG_BITEXACT;
    // Both streams must exist before the header is written. The output file is opened after the
    // encoders, so a missing encoder fails before a .part file is created.
    if (!OpenVideo(choice.video, error)) return false;
    if (!audioPath_.empty() && !OpenAudio(choice.audio, error)) return false;
    rc = avio_open(&out_->pb, part_.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) return Fail("cannot write " + part_ + ": " + AvError(rc), error);
    rc = avformat_write_header(out_, nullptr);
    if (rc < 0) return Fail("cannot start " + path_ + ": " + AvError(rc), error);
    packet_ = av_packet_alloc();
    return packet_ != nullptr || Fail("out of memory", error);
  }

  bool OpenVideo(const char* name, std::string* error) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (codec == nullptr) return Fail(std::string("no ") + name + " encoder in FFmpeg", error);
    video_.codec = avcodec_alloc_context3(codec);
    AVCodecContext* c = video_.codec;
    // 4:2:0 stores colour at half the width and height, which needs even sizes. An odd size such
    // as 641x480 uses 4:4:4 instead of being cropped.
    const bool even = width_ % 2 == 0 && height_ % 2 == 0;
    c->width = width_;
    c->height = height_;
    // With frameMs_ at 40 a tick is 40/1000 s, or 25 pictures a second. frameMs_ must not be zero,
    // which velmo_video_writer_new sees to.
    c->time_base = AVRational{static_cast<int>(frameMs_), 1000};
    c->framerate = AVRational{1000, static_cast<int>(frameMs_)};
    c->pix_fmt = even ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV444P;
    c->gop_size = 250;
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    // Some containers, MP4 among them, keep the codec headers in the file header instead of in the
    // packets. The encoder has to know this before it is opened.
    if (out_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (std::strcmp(name, "libx264") == 0) {
      av_opt_set(c->priv_data, "preset", "veryfast", 0);
      av_opt_set(c->priv_data, "crf", "18", 0);
    } else {
      av_opt_set(c->priv_data, "deadline", "realtime", 0);
      av_opt_set(c->priv_data, "cpu-used", "8", 0);
      av_opt_set(c->priv_data, "crf", "20", 0);
      // libvpx-vp9 treats crf as constant quality only when the bit rate is zero; otherwise the
      // bit rate acts as a cap.
      c->bit_rate = 0;
    }
    int rc = avcodec_open2(c, codec, nullptr);
    if (rc < 0)
      return Fail(std::string("cannot open the ") + name + " encoder: " + AvError(rc), error);
    video_.stream = avformat_new_stream(out_, nullptr);
    if (video_.stream == nullptr) return Fail("out of memory", error);
    video_.stream->time_base = c->time_base;
    // Done after avcodec_open2, since opening fills in the codec headers that the muxer needs.
    avcodec_parameters_from_context(video_.stream->codecpar, c);
    picture_ = av_frame_alloc();
    picture_->format = c->pix_fmt;
    picture_->width = width_;
    picture_->height = height_;
    if (av_frame_get_buffer(picture_, 0) < 0) return Fail("out of memory", error);
    // Source and target sizes are equal, so only the colour format changes.
    sws_ =
        sws_getContext(width_, height_, AV_PIX_FMT_BGR0, width_, height_, c->pix_fmt,
                       SWS_BILINEAR | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
    return sws_ != nullptr || Fail("cannot convert pictures to YUV", error);
  }

  bool OpenAudio(const char* name, std::string* error) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (codec == nullptr) return Fail(std::string("no ") + name + " encoder in FFmpeg", error);
    audio_.codec = avcodec_alloc_context3(codec);
    AVCodecContext* c = audio_.codec;
    const bool opus = std::strcmp(name, "libopus") == 0;
    // Opus does not take 44100 Hz, so its songs are resampled to 48000; the other encoders keep
    // the song's own rate.
    c->sample_rate = opus ? 48000 : static_cast<int>(song_.sampleRate());
    av_channel_layout_default(&c->ch_layout, 2);
    c->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    // Timestamps are counted in samples, which lets SendAudioFrames use sent_ directly.
    c->time_base = AVRational{1, c->sample_rate};
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    if (!std::strcmp(name, "aac")) c->bit_rate = 192000;
    if (opus) c->bit_rate = 160000;
    if (out_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(c, codec, nullptr);
    if (rc < 0)
      return Fail(std::string("cannot open the ") + name + " encoder: " + AvError(rc), error);
    audio_.stream = avformat_new_stream(out_, nullptr);
    if (audio_.stream == nullptr) return Fail("out of memory", error);
    audio_.stream->time_base = c->time_base;
    avcodec_parameters_from_context(audio_.stream->codecpar, c);
    AVChannelLayout stereo;
    av_channel_layout_default(&stereo, 2);
    // Input is stereo float with one plane per channel, matching the l and r arrays that
    // EncodeAudioUpTo fills. The output takes whatever sample format the encoder was opened with.
    rc = swr_alloc_set_opts2(&swr_, &c->ch_layout, c->sample_fmt, c->sample_rate, &stereo,
                             AV_SAMPLE_FMT_FLTP, static_cast<int>(song_.sampleRate()), 0, nullptr);
    if (rc < 0 || swr_init(swr_) < 0) return Fail("cannot convert the song's audio", error);
    fifo_ = av_audio_fifo_alloc(c->sample_fmt, 2, 4096);
    // An encoder that reports 0 accepts frames of varying length, so 1024 is used for it.
    frameSize_ = c->frame_size > 0 ? c->frame_size : 1024;
    return fifo_ != nullptr || Fail("out of memory", error);
  }

  // Builds a tightly packed picture, as sws_scale is told a stride of width * 4. Rows are fetched
  // one by one through Row, so the surface's own stride does not matter. Formats other than 32
  // bits are read as one palette index per byte.
  void ToBgrx(const gfx::Surface& frame, const OutputColour* palette) {
    bgrx_.resize(static_cast<size_t>(width_) * height_ * 4);
    for (int32_t y = 0; y < height_; ++y) {
      const uint8_t* row = frame.Row(y);
      uint8_t* out = &bgrx_[static_cast<size_t>(y) * width_ * 4];
      if (frame.bitsPerPixel == 32) {
        std::memcpy(out, row, static_cast<size_t>(width_) * 4);
        continue;
      }
      for (int32_t x = 0; x < width_; ++x) {
        const OutputColour c = palette != nullptr ? palette[row[x]] : OutputColour{};
        out[4 * x] = c.blue;
        out[4 * x + 1] = c.green;
        out[4 * x + 2] = c.red;
        out[4 * x + 3] = 0;
      }
    }
  }

  // Sends a frame (null: flush) and writes every packet the encoder gives back.
  bool Encode(Coded& coded, AVFrame* frame, std::string* error) {
    // AVERROR_EOF here means the encoder was already flushed and is not an error.
    int rc = avcodec_send_frame(coded.codec, frame);
    if (rc < 0 && rc != AVERROR_EOF)
      return Fail("cannot encode " + path_ + ": " + AvError(rc), error);
    for (;;) {
      rc = avcodec_receive_packet(coded.codec, packet_);
      // EAGAIN means the encoder wants more input, EOF that a flush is complete. Draining to this
      // point after every send leaves room for the next frame.
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
      if (rc < 0) return Fail("cannot encode " + path_ + ": " + AvError(rc), error);
      // A picture lasts one frame time (the encoder leaves it 0), so the stream's duration
      // counts the last picture too.
      if (&coded == &video_ && packet_->duration == 0) packet_->duration = 1;
      // The muxer may have replaced the stream's time base when the header was written. With 40 ms
      // ticks and a stream counting milliseconds, timestamp 3 becomes 120.
      av_packet_rescale_ts(packet_, coded.codec->time_base, coded.stream->time_base);
      packet_->stream_index = coded.stream->index;
      // This call takes over the packet's data and leaves packet_ blank, so the same packet can be
      // filled again for either stream.
      rc = av_interleaved_write_frame(out_, packet_);
      if (rc < 0) return Fail("cannot write " + path_ + ": " + AvError(rc), error);
    }
  }

  // Converts song samples into the fifo until it holds what the encoder needs up to `ms`;
  // at the end (`last`) cuts or pads to exactly that and sends the short last frame too.
  bool EncodeAudioUpTo(uint64_t ms, bool last, std::string* error) {
    if (audio_.codec == nullptr) return true;
    const int outRate = audio_.codec->sample_rate;
    // Both targets are computed from the total time, not added up per frame, so rounding errors do
    // not pile up. At 120 ms, a 44100 Hz song needs 5292 samples read and a 48000 Hz encoder 5760
    // sent.
    const int64_t due = static_cast<int64_t>(ms * static_cast<uint64_t>(outRate) / 1000);
    const int64_t inDue = static_cast<int64_t>(ms * song_.sampleRate() / 1000);
    float l[4096], r[4096];
    while (songRead_ < inDue) {
      const size_t want = static_cast<size_t>(std::min<int64_t>(4096, inDue - songRead_));
      size_t got = songEnded_ ? 0 : song_.Read(l, r, want);
      // A short read marks the end of the song, and silence fills the rest of the block. Setting
      // got to want counts that silence in songRead_, so the loop still reaches inDue when the
      // video outlasts the song.
      if (got < want) {
        songEnded_ = true;
        std::fill(l + got, l + want, 0.0f);
        std::fill(r + got, r + want, 0.0f);
        got = want;
      }
      songRead_ += static_cast<int64_t>(got);
      if (!Convert(l, r, static_cast<int>(got), error)) return false;
    }
    // At the end, what the resampler still holds; anything past `due` is never sent.
    if (last && !Convert(nullptr, nullptr, 0, error)) return false;
    return SendAudioFrames(due, last, error);
  }

  bool Convert(const float* l, const float* r, int count, std::string* error) {
    // An upper bound that includes samples the resampler has kept from earlier calls.
    const int room = swr_get_out_samples(swr_, count);
    if (room <= 0) return true;
    uint8_t** planes = nullptr;
    if (av_samples_alloc_array_and_samples(&planes, nullptr, 2, room, audio_.codec->sample_fmt, 0) <
        0)
      return Fail("out of memory", error);
    const uint8_t* in[2] = {reinterpret_cast<const uint8_t*>(l),
                            reinterpret_cast<const uint8_t*>(r)};
    // Null input makes the resampler hand out what it still holds.
    const int made = swr_convert(swr_, planes, room, l != nullptr ? in : nullptr, count);
    bool ok = true;
    if (made > 0 && av_audio_fifo_write(fifo_, reinterpret_cast<void**>(planes), made) < made)
      ok = Fail("out of memory", error);
    // The samples of both channels lie in one block that planes[0] points to; the pointer array is
    // a second allocation.
    av_freep(&planes[0]);
    av_freep(&planes);
    return ok;
  }

  // Sends whole encoder frames while they end at or before `due`; at the end also the rest
  // up to `due`, padded with silence when the song was short.
  bool SendAudioFrames(int64_t due, bool last, std::string* error) {
    AVCodecContext* c = audio_.codec;
    for (;;) {
      const int64_t left = due - sent_;
      int n = static_cast<int>(std::min<int64_t>(frameSize_, left));
      if (n <= 0) return true;
      if (n < frameSize_ && !last) return true;
      // The resampler holds some samples back, so the fifo can be short of due; the frame is then
      // sent on a later call.
      if (av_audio_fifo_size(fifo_) < n && !last) return true;
      AVFrame* f = av_frame_alloc();
      f->nb_samples = n;
      f->format = c->sample_fmt;
      f->sample_rate = c->sample_rate;
      av_channel_layout_copy(&f->ch_layout, &c->ch_layout);
      if (av_frame_get_buffer(f, 0) < 0) {
        av_frame_free(&f);
        return Fail("out of memory", error);
      }
      // Silence goes in first because the read may return fewer than n samples at the end, and the
      // remainder must not be stray memory.
      av_samples_set_silence(f->data, 0, n, 2, c->sample_fmt);
      av_audio_fifo_read(fifo_, reinterpret_cast<void**>(f->data), n);
      f->pts = sent_;
      sent_ += n;
      const bool ok = Encode(audio_, f, error);
      // The encoder keeps its own reference to the data if it needs it, so the frame can be freed
      // even when encoding failed.
      av_frame_free(&f);
      if (!ok) return false;
    }
  }

  // path_ must stay ahead of part_: members are initialised in declaration order, and part_ is
  // built from path_.
  std::string path_, part_;
  uint32_t frameMs_;
  std::string audioPath_;
  AudioFileReader song_;
  // Counted at the song's own rate and including padded silence, unlike sent_, which counts at the
  // encoder's rate.
  int64_t songRead_ = 0;
  bool songEnded_ = false;
  int32_t width_ = 0, height_ = 0;
  int64_t frames_ = 0;
  AVFormatContext* out_ = nullptr;
  Coded video_, audio_;
  AVFrame* picture_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* sws_ = nullptr;
  SwrContext* swr_ = nullptr;
  AVAudioFifo* fifo_ = nullptr;
  int frameSize_ = 1024;
  int64_t sent_ = 0;  // audio samples sent to the encoder
  std::vector<uint8_t> bgrx_;
  bool finished_ = false;
};

}  // namespace

}  // namespace velmo

// The caller owns the returned writer. On null, error holds the reason, cut to errorSize; on
// success it is left untouched. An empty or null audioPath gives a video without sound.
extern "C" velmo::FrameWriter* velmo_video_writer_new(const char* path, uint32_t frameMs,
                                                      const char* audioPath, char* error,
                                                      size_t errorSize) {
  av_log_set_level(AV_LOG_ERROR);  // the render has its own progress bar
  // Zero would make an invalid time base, so it is replaced by 40 ms, or 25 pictures a second.
  auto writer = std::make_unique<velmo::VideoWriter>(path, frameMs == 0 ? 40 : frameMs,
                                                     audioPath != nullptr ? audioPath : "");
  std::string why;
  if (!writer->OpenSong(&why)) {
    std::snprintf(error, errorSize, "%s", why.c_str());
    return nullptr;
  }
  return writer.release();
}
