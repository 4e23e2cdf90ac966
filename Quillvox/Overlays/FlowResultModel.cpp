/*
 * Passes the receipt between the program's model and the view without keeping a copy. The getters
 * ask the model at each call, and hover, focus and dismissal go straight back to it; once the
 * model is destroyed the getters give false or an empty text and the writes do nothing.
 */
#include "Quillvox/Overlays/FlowResultModel.h"

#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Overlays/RecorderValues.h"

namespace Quillvox {

FlowResultModel::FlowResultModel(AppModel& model, QObject* parent)
    : QObject(parent)
    , m_model(&model)
{
    // Five signals feed one, so a change in any of them makes bindings read all six properties
    // again.
    for (auto changed : { &AppModel::receiptChanged, &AppModel::receiptIsFailureChanged,
             &AppModel::receiptFadingChanged, &AppModel::receiptNoteIDChanged, &AppModel::finishingChanged })
        connect(&model, changed, this, &FlowResultModel::receiptChanged);
}

bool FlowResultModel::hasReceipt() const
{
    return m_model && m_model->receipt().has_value();
}

QString FlowResultModel::text() const
{
    return m_model ? RecorderValues::receiptText(m_model->receipt().value_or(QString())) : QString();
}

bool FlowResultModel::failure() const
{
    return m_model && m_model->receiptIsFailure();
}
bool FlowResultModel::fading() const
{
    return m_model && m_model->receiptFading();
}
bool FlowResultModel::hasNote() const
{
    return m_model && m_model->receiptNoteID().has_value();
}
bool FlowResultModel::finishing() const
{
    return m_model && m_model->finishing();
}

void FlowResultModel::setHovered(bool hovered)
{
    if (m_model)
        m_model->setReceiptHovered(hovered);
}

void FlowResultModel::setFocused(bool focused)
{
    if (m_model)
        m_model->setReceiptFocused(focused);
}

void FlowResultModel::dismiss()
{
    if (m_model)
        m_model->clearReceipt();
}

void FlowResultModel::openThoughts()
{
    // The receipt is not cleared here; that is left to the callback.
    onOpenThoughts();
}

} // namespace Quillvox
