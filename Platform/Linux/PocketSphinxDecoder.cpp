#include "Platform/Linux/PocketSphinxDecoder.h"

#include <QDir>
#include <QFile>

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

QString PocketSphinxDecoder::hypothesis() const
{
    int32 score = 0;
    const char* hyp = ps_get_hyp(ps, &score);
    return QString::fromUtf8(hyp ? hyp : "").trimmed();
}

} // namespace Platform
