/*
 * Adapts libFLAC's stream decoder and encoder to JUCE's AudioFormat, reading and writing integer
 * samples. Every libFLAC callback reaches its reader or writer through the client pointer, which
 * is set to this. The reader's constructor decodes the metadata, whose STREAMINFO block sets the
 * rate, channel count and length. readSamples then serves requests from one held frame and decodes
 * the next frame or seeks only when it must. Samples are shifted between the file's bit depth and
 * JUCE's full 32-bit range: up on reading, down on writing. Failures show up as the reader's
 * damaged flag and the writer's isOpen.
 */
#include "LibFlacFormat.h"

#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <climits>
#include <vector>

namespace
{
const juce::String flacFormatName { "FLAC file" };

// These let unique_ptr free decoders and encoders through libFLAC; the owning destructors call
// finish first.
struct DecoderDeleter
{
    void operator() (FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete (decoder); }
};

struct EncoderDeleter
{
    void operator() (FLAC__StreamEncoder* encoder) const { FLAC__stream_encoder_delete (encoder); }
};

// Keeps the last decoded frame, so that reading a file from start to end in blocks of any size
// decodes every frame once; a read anywhere else seeks.
class LibFlacReader : public juce::AudioFormatReader
{
public:
    // If allocation or init fails, no metadata is read and sampleRate stays at the base class's 0,
    // so isValid reports false. process_until_end_of_metadata runs keepStreamInfo for each
    // metadata block.
    explicit LibFlacReader (juce::InputStream* source)
        : AudioFormatReader (source, flacFormatName),
          decoder (FLAC__stream_decoder_new())
    {
        usesFloatingPointData = false;

        if (decoder != nullptr
            && FLAC__stream_decoder_init_stream (decoder.get(), readBytes, seekTo, tellPosition, streamLength, isAtEnd,
                                                 keepFrame, keepStreamInfo, noteError, this)
                   == FLAC__STREAM_DECODER_INIT_STATUS_OK)
            FLAC__stream_decoder_process_until_end_of_metadata (decoder.get());
    }

    ~LibFlacReader() override
    {
        if (decoder != nullptr)
            FLAC__stream_decoder_finish (decoder.get());
    }

    bool isValid() const
    {
        // A stream without STREAMINFO leaves the rate and channel count at 0. Any decoder error
        // reported during metadata also fails the reader.
        return sampleRate > 0 && numChannels > 0 && ! damaged;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        while (numSamples > 0)
        {
            // Samples asked for past lengthInSamples are zero-filled below, and the call still
            // succeeds unless damaged.
            if (startSampleInFile >= lengthInSamples)
                break;

            // The holds check comes first so consecutive reads within one frame decode nothing. If
            // decoding fails, the rest of the request is zero-filled.
            if (! holds (startSampleInFile) && ! decodeFrameHolding (startSampleInFile))
            {
                clear (destChannels, numDestChannels, startOffsetInDestBuffer, numSamples);
                return false;
            }

            // For example, with a held frame at 4096 of length 4096 and a request from 5000 for
            // 8000 samples, offset is 904 and count is 3192. The next pass starts at 8192, which
            // is frameStart + frameLength, so only the next frame is decoded.
            const auto offset = (int) (startSampleInFile - frameStart);
            const auto count = std::min (numSamples, frameLength - offset);
            copy (destChannels, numDestChannels, startOffsetInDestBuffer, offset, count);
            startOffsetInDestBuffer += count;
            startSampleInFile += count;
            numSamples -= count;
        }

        clear (destChannels, numDestChannels, startOffsetInDestBuffer, numSamples);
        return ! damaged;
    }

private:
    bool holds (juce::int64 sample) const
    {
        return sample >= frameStart && sample < frameStart + frameLength;
    }

    bool decodeFrameHolding (juce::int64 sample)
    {
        // Reading straight on needs only process_single. Any other position uses seek_absolute,
        // which delivers a frame through keepFrame.
        const auto isNextFrame = sample == frameStart + frameLength;
        const auto decoded = isNextFrame ? FLAC__stream_decoder_process_single (decoder.get())
                                         : FLAC__stream_decoder_seek_absolute (decoder.get(), (FLAC__uint64) sample);

        // libFLAC requires a flush after a failed seek before the decoder can be used again.
        if (! decoded && FLAC__stream_decoder_get_state (decoder.get()) == FLAC__STREAM_DECODER_SEEK_ERROR)
            FLAC__stream_decoder_flush (decoder.get());

        // A call can succeed without reaching the sample, for example process_single at the end of
        // the stream. The holds check turns that into a failure.
        return decoded && holds (sample);
    }

    void copy (int* const* destChannels, int numDestChannels, int destOffset, int frameOffset, int count) const
    {
        // Null destination channels are skipped.
        for (int channel = 0; channel < numDestChannels; ++channel)
            if (auto* destination = destChannels[channel])
                std::copy_n (frame[(size_t) channel].begin() + frameOffset, count, destination + destOffset);
    }

    static void clear (int* const* destChannels, int numDestChannels, int destOffset, int count)
    {
        // The count check skips the loop once the request has been filled.
        for (int channel = 0; channel < numDestChannels && count > 0; ++channel)
            if (auto* destination = destChannels[channel])
                std::fill_n (destination + destOffset, count, 0);
    }

    // Scaled up to JUCE's full 32-bit range here, once per decoded sample.
    void storeFrame (const FLAC__Frame& decoded, const FLAC__int32* const buffer[])
    {
        const auto length = (size_t) decoded.header.blocksize;
        // For example, 16-bit audio gives a scale of 65536, so a decoded 1000 is stored as
        // 65,536,000; 24-bit gives 256.
        const auto scale = 1 << (32 - (int) decoded.header.bits_per_sample);

        for (size_t channel = 0; channel < frame.size(); ++channel)
        {
            // The loop runs over the channel count set from STREAMINFO, and keepFrame has already
            // checked that the frame matches it.
            frame[channel].resize (length);

            for (size_t i = 0; i < length; ++i)
                frame[channel][i] = buffer[channel][i] * scale;
        }

        frameStart = (juce::int64) decoded.header.number.sample_number;
        frameLength = (int) length;
    }

    static FLAC__StreamDecoderReadStatus readBytes (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client)
    {
        auto& source = *static_cast<LibFlacReader*> (client)->input;
        // The request is clamped to INT_MAX because InputStream::read takes an int. A read of 0
        // bytes means end of stream and a negative read aborts.
        const auto got = source.read (buffer, (int) std::min (*bytes, (size_t) INT_MAX));
        *bytes = (size_t) std::max (got, 0);

        if (got < 0)
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;

        return got == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    static FLAC__StreamDecoderSeekStatus seekTo (const FLAC__StreamDecoder*, FLAC__uint64 position, void* client)
    {
        auto& source = *static_cast<LibFlacReader*> (client)->input;
        return source.setPosition ((juce::int64) position) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }

    static FLAC__StreamDecoderTellStatus tellPosition (const FLAC__StreamDecoder*, FLAC__uint64* position, void* client)
    {
        *position = (FLAC__uint64) static_cast<LibFlacReader*> (client)->input->getPosition();
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderLengthStatus streamLength (const FLAC__StreamDecoder*, FLAC__uint64* length, void* client)
    {
        const auto total = static_cast<LibFlacReader*> (client)->input->getTotalLength();

        // A stream of unknown length tells libFLAC that length is unsupported rather than passing
        // on a negative value.
        if (total < 0)
            return FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED;

        *length = (FLAC__uint64) total;
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }

    static FLAC__bool isAtEnd (const FLAC__StreamDecoder*, void* client)
    {
        return static_cast<LibFlacReader*> (client)->input->isExhausted();
    }

    static FLAC__StreamDecoderWriteStatus keepFrame (const FLAC__StreamDecoder*, const FLAC__Frame* decoded,
                                                     const FLAC__int32* const buffer[], void* client)
    {
        auto& reader = *static_cast<LibFlacReader*> (client);

        // The frame buffers are sized from STREAMINFO, so a frame with a different channel count
        // cannot be stored and stops decoding.
        if (decoded->header.channels != reader.numChannels)
        {
            reader.damaged = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }

        reader.storeFrame (*decoded, buffer);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void keepStreamInfo (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client)
    {
        if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;

        auto& reader = *static_cast<LibFlacReader*> (client);
        const auto& info = metadata->data.stream_info;
        reader.sampleRate = info.sample_rate;
        reader.numChannels = info.channels;
        reader.bitsPerSample = info.bits_per_sample;
        reader.lengthInSamples = (juce::int64) info.total_samples;
        // Sizing the frame here makes storeFrame's per-channel loop match the stream's channel
        // count.
        reader.frame.resize (info.channels);
    }

    static void noteError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client)
    {
        // Any decoder error marks the whole read as failed through isValid and readSamples'
        // result, even though samples may still be copied.
        static_cast<LibFlacReader*> (client)->damaged = true;
    }

    std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder;
    std::vector<std::vector<int>> frame;
    juce::int64 frameStart = 0;
    int frameLength = 0;
    bool damaged = false;
};

// The encoder writes through the stream and seeks back at the end to complete the stream's
// header (its length and checksum), which is why the writer finishes before the stream closes.
class LibFlacWriter : public juce::AudioFormatWriter
{
public:
    // Every setting comes before init_stream, since libFLAC accepts settings only before init. Any
    // failed step leaves isOpen false. The cast drops any fraction of the sample rate.
    LibFlacWriter (juce::OutputStream* destination, double rate, unsigned int channels, unsigned int bits)
        : AudioFormatWriter (destination, flacFormatName, rate, channels, bits),
          encoder (FLAC__stream_encoder_new()),
          scaled (channels),
          channelPointers (channels)
    {
        usesFloatingPointData = false;
        isOpen = encoder != nullptr
                 && FLAC__stream_encoder_set_channels (encoder.get(), channels)
                 && FLAC__stream_encoder_set_bits_per_sample (encoder.get(), bits)
                 && FLAC__stream_encoder_set_sample_rate (encoder.get(), (uint32_t) rate)
                 && FLAC__stream_encoder_set_compression_level (encoder.get(), 5)
                 && FLAC__stream_encoder_init_stream (encoder.get(), writeBytes, seekTo, tellPosition, nullptr, this)
                        == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    }

    ~LibFlacWriter() override
    {
        // finish flushes the buffered samples and seeks back to complete the header. It runs
        // before the base destructor deletes the stream.
        if (isOpen)
            FLAC__stream_encoder_finish (encoder.get());
    }

    bool isValid() const
    {
        return isOpen;
    }

    // A writer that failed to open hands its stream back, as JUCE's formats do.
    void releaseStream()
    {
        // With output cleared, the base destructor leaves the caller's stream alone.
        output = nullptr;
    }

    bool write (const int** samplesToWrite, int numSamples) override
    {
        if (numSamples <= 0)
            return true;

        // For example, writing 16 bits gives a shift of 16, so 0x7FFF0000 becomes 0x7FFF.
        const auto shift = 32 - (int) bitsPerSample;

        for (size_t channel = 0; channel < scaled.size(); ++channel)
        {
            auto& destination = scaled[channel];
            // A channel missing from the source is encoded as silence.
            destination.assign ((size_t) numSamples, 0);

            if (const auto* source = sourceChannel (samplesToWrite, channel))
                for (size_t i = 0; i < destination.size(); ++i)
                    destination[i] = source[i] >> shift;

            // The pointers are refreshed on every call because assign may reallocate.
            channelPointers[channel] = destination.data();
        }

        return FLAC__stream_encoder_process (encoder.get(), channelPointers.data(), (uint32_t) numSamples);
    }

private:
    // JUCE's channel list ends at its first null entry and may hold fewer channels than the file.
    static const int* sourceChannel (const int** channels, size_t index)
    {
        // For example, channels {L, null, R} at index 2 give null, because the list ends at the
        // first null entry.
        for (size_t i = 0; i < index; ++i)
            if (channels[i] == nullptr)
                return nullptr;

        return channels[index];
    }

    static FLAC__StreamEncoderWriteStatus writeBytes (const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                                      uint32_t, uint32_t, void* client)
    {
        auto& destination = *static_cast<LibFlacWriter*> (client)->output;
        return destination.write (buffer, bytes) ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    }

    static FLAC__StreamEncoderSeekStatus seekTo (const FLAC__StreamEncoder*, FLAC__uint64 position, void* client)
    {
        auto& destination = *static_cast<LibFlacWriter*> (client)->output;
        return destination.setPosition ((juce::int64) position) ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
    }

    static FLAC__StreamEncoderTellStatus tellPosition (const FLAC__StreamEncoder*, FLAC__uint64* position, void* client)
    {
        *position = (FLAC__uint64) static_cast<LibFlacWriter*> (client)->output->getPosition();
        return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
    }

    std::unique_ptr<FLAC__StreamEncoder, EncoderDeleter> encoder;
    std::vector<std::vector<FLAC__int32>> scaled;
    std::vector<const FLAC__int32*> channelPointers;
    bool isOpen = false;
};
} // namespace

LibFlacFormat::LibFlacFormat()
    : juce::AudioFormat (flacFormatName, ".flac")
{
}

juce::Array<int> LibFlacFormat::getPossibleSampleRates()
{
    return { 8000, 11025, 12000, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000 };
}

juce::Array<int> LibFlacFormat::getPossibleBitDepths()
{
    // Any other depth, such as 32, is refused by createWriterFor.
    return { 8, 16, 24 };
}

bool LibFlacFormat::canDoStereo()
{
    return true;
}

bool LibFlacFormat::canDoMono()
{
    return true;
}

bool LibFlacFormat::isCompressed()
{
    return true;
}

juce::AudioFormatReader* LibFlacFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    // AudioFormatReader's destructor deletes input, so clearing it keeps the caller's stream when
    // the caller asked for it not to be deleted on failure.
    auto reader = std::make_unique<LibFlacReader> (sourceStream);

    if (reader->isValid())
        return reader.release();

    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;

    return nullptr;
}

juce::AudioFormatWriter* LibFlacFormat::createWriterFor (juce::OutputStream* streamToWriteTo, double sampleRate,
                                                         unsigned int numberOfChannels, int bitsPerSample,
                                                         const juce::StringPairArray&, int)
{
    // These cases are refused before any writer takes the stream, so it stays with the caller.
    if (streamToWriteTo == nullptr || numberOfChannels == 0 || ! getPossibleBitDepths().contains (bitsPerSample))
        return nullptr;

    auto writer = std::make_unique<LibFlacWriter> (streamToWriteTo, sampleRate, numberOfChannels, (unsigned int) bitsPerSample);

    if (writer->isValid())
        return writer.release();

    // On a failed open the stream is handed back undeleted, whatever the reader side does.
    writer->releaseStream();
    return nullptr;
}
