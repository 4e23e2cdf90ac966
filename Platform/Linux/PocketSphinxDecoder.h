#pragma once

// One pocketsphinx decoder with the front ends the speech engine computes features with. Only
// the engine and its reader of settled utterances use it.
#include <QString>
#include <memory>
#include <pocketsphinx.h>
#include <sphinxbase/fe.h>
#include <sphinxbase/feat.h>
#include <vector>

namespace Platform {

struct PocketSphinxDecoder {
    // The model set of a model folder ("en-us/", "en-us.lm.bin", "cmudict-en-us.dict", as the
    // pocketsphinx-en-us package lays them out), or nothing with the reason in `error`.
    static std::unique_ptr<PocketSphinxDecoder> load(const QString& directory, QString* error);

    PocketSphinxDecoder() = default;
    ~PocketSphinxDecoder();
    PocketSphinxDecoder(const PocketSphinxDecoder&) = delete;
    PocketSphinxDecoder& operator=(const PocketSphinxDecoder&) = delete;

    ps_decoder_t* ps = nullptr;
    // A front end of our own with the decoder's settings, for the features of whole recordings
    // and of a stream's (read again, and their mean); and one that tells a stream's short pauses.
    fe_t* frontEnd = nullptr;
    fe_t* pauseFrontEnd = nullptr;
    int width = 13; // values of a feature frame
    int window = 3; // frames on each side that a frame's dynamic features look at
    // The normalisation the model was trained to start from (its "-cmninit"), for a stream
    // with no estimate of its own.
    std::vector<float> modelMean;
    // Between the start and the end of an utterance. One that a cancelled recognition or an
    // abandoned stream left open is ended when the decoder is next needed (or never, when the
    // program quits), so that the cancel does not wait for the engine's second pass over it.
    bool utteranceOpen = false;

    // The model's "means" and "variances", which it reads again when its means are moved.
    QString meansPath;
    QString variancesPath;
    // How far the model's means are moved (see `moveMeans`): empty when they are where the
    // model has them.
    std::vector<float> moved;

    feat_t* feat() const { return ps_get_feat(ps); }
    bool startUtterance();
    void endUtterance();
    // Moves the model's means by `by` (from where the model has them) in the static values of a
    // frame, its first `width`: every frame scored from here on is scored as if it had been
    // normalised by `by` more. The dynamic values, differences between frames, do not change
    // with the normalisation. False, and nothing changed, when it cannot be done (the model's
    // files gone, a model whose frames are laid out otherwise).
    bool moveMeans(const std::vector<float>& by);
    // The means back where the model has them.
    void restoreMeans();
    // The best reading of the utterance so far, or of the last one ended, trimmed.
    QString hypothesis() const;
};

} // namespace Platform
