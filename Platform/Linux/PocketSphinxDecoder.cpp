#include "Platform/Linux/PocketSphinxDecoder.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <sys/mman.h>
#include <unistd.h>

namespace Platform {

// A short pause of a stream, in frames of 10 ms: see the engine's cut between utterances.
constexpr long kShortPauseFrames = 20;

std::unique_ptr<PocketSphinxDecoder> PocketSphinxDecoder::load(const QString& directory, QString* error)
{
    const auto fail = [error](const QString& reason) -> std::unique_ptr<PocketSphinxDecoder> {
        if (error)
            *error = reason;
        return nullptr;
    };
    const QDir dir(directory);
    const QString hmm = dir.filePath(QStringLiteral("en-us"));
    const QString lm = dir.filePath(QStringLiteral("en-us.lm.bin"));
    const QString dict = dir.filePath(QStringLiteral("cmudict-en-us.dict"));
    for (const QString& part : { hmm + QStringLiteral("/mdef"), lm, dict }) {
        if (!QFile::exists(part))
            return fail(QStringLiteral("The speech model is incomplete: %1 is missing.").arg(part));
    }
    const QByteArray hmmPath = QFile::encodeName(hmm);
    const QByteArray lmPath = QFile::encodeName(lm);
    const QByteArray dictPath = QFile::encodeName(dict);
    // The model's files are mapped where the engine can (its phone definitions), so their
    // pages stay shared with the page cache.
    cmd_ln_t* config
        = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmmPath.constData(), "-lm", lmPath.constData(),
            "-dict", dictPath.constData(), "-samprate", "16000", "-cmn", "batch", "-mmap", "yes", nullptr);
    if (!config)
        return fail(QStringLiteral("The speech engine could not be configured."));
    ps_decoder_t* ps = ps_init(config);
    cmd_ln_free_r(config); // the decoder holds its own reference
    if (!ps)
        return fail(QStringLiteral("The speech model in %1 could not be loaded.").arg(directory));
    auto decoder = std::make_unique<PocketSphinxDecoder>();
    decoder->ps = ps;
    cmd_ln_t* settings = ps_get_config(ps);
    decoder->frontEnd = fe_init_auto_r(settings);
    // The decoder's front end has read its settings already; the change is the stream's own.
    const long postSpeech = cmd_ln_int_r(settings, "-vad_postspeech");
    cmd_ln_set_int_r(settings, "-vad_postspeech", kShortPauseFrames);
    decoder->pauseFrontEnd = fe_init_auto_r(settings);
    cmd_ln_set_int_r(settings, "-vad_postspeech", postSpeech);
    if (!decoder->frontEnd || !decoder->pauseFrontEnd)
        return fail(QStringLiteral("The speech model in %1 could not be loaded.").arg(directory));
    decoder->meansPath = hmm + QStringLiteral("/means");
    decoder->variancesPath = hmm + QStringLiteral("/variances");
    decoder->width = feat_cepsize(decoder->feat());
    decoder->window = feat_window_size(decoder->feat());
    const mfcc_t* initial = decoder->feat()->cmn_struct->cmn_mean;
    decoder->modelMean.assign(initial, initial + decoder->width);
    return decoder;
}

PocketSphinxDecoder::~PocketSphinxDecoder()
{
    if (pauseFrontEnd)
        fe_free(pauseFrontEnd);
    if (frontEnd)
        fe_free(frontEnd);
    if (ps)
        ps_free(ps);
}

bool PocketSphinxDecoder::startUtterance()
{
    endUtterance();
    utteranceOpen = ps_start_utt(ps) >= 0;
    return utteranceOpen;
}

void PocketSphinxDecoder::endUtterance()
{
    if (utteranceOpen)
        ps_end_utt(ps);
    utteranceOpen = false;
}

bool PocketSphinxDecoder::moveMeans(const std::vector<float>& by)
{
    feat_t* features = feat();
    if (by.size() != static_cast<std::size_t>(width) || features->lda)
        return false;
    for (const float value : by) {
        if (!std::isfinite(value))
            return false;
    }
    // The engine reads the means and variances again from the model's files, and ends the
    // process should they be gone (a model reinstalled meanwhile): then they stay as they are.
    if (!QFile::exists(meansPath) || !QFile::exists(variancesPath))
        return false;
    // The move as the engine reads a model-space transform: one class; per stream of the
    // model (the frame's subvectors, or its streams laid end to end) its length, a matrix (here
    // the identity), the move of its means and the scale of its variances (here none).
    QByteArray transform = "1\n" + QByteArray::number(feat_dimension1(features)) + '\n';
    int offset = 0;
    for (int stream = 0; stream < feat_dimension1(features); ++stream) {
        const int length = static_cast<int>(feat_dimension2(features, stream));
        transform += QByteArray::number(length) + '\n';
        for (int row = 0; row < length; ++row) {
            for (int column = 0; column < length; ++column)
                transform += row == column ? "1 " : "0 ";
            transform += '\n';
        }
        for (int i = 0; i < length; ++i) {
            const int dimension = features->subvecs ? features->subvecs[stream][i] : offset + i;
            const float move
                = dimension >= 0 && dimension < width ? by[static_cast<std::size_t>(dimension)] : 0.0f;
            transform += QByteArray::number(static_cast<double>(move), 'g', 9) + ' ';
        }
        transform += '\n';
        for (int i = 0; i < length; ++i)
            transform += "1 ";
        transform += '\n';
        offset += length;
    }
    // The engine reads a transform only from a file: this one lives in memory.
    const int fd = memfd_create("speech-model-move", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, transform.constData(), static_cast<std::size_t>(transform.size()))
        == static_cast<ssize_t>(transform.size());
    ps_mllr_t* mllr = nullptr;
    if (written) {
        const QByteArray path = "/proc/self/fd/" + QByteArray::number(fd);
        mllr = ps_mllr_read(path.constData());
    }
    ::close(fd);
    if (!mllr)
        return false;
    ps_update_mllr(ps, mllr); // the decoder keeps it
    if (std::any_of(by.begin(), by.end(), [](float value) { return value != 0.0f; }))
        moved = by;
    else
        moved.clear();
    return true;
}

void PocketSphinxDecoder::restoreMeans()
{
    if (!moved.empty())
        moveMeans(std::vector<float>(static_cast<std::size_t>(width), 0.0f));
}

QString PocketSphinxDecoder::hypothesis() const
{
    int32 score = 0;
    const char* hyp = ps_get_hyp(ps, &score);
    return QString::fromUtf8(hyp ? hyp : "").trimmed();
}

} // namespace Platform
