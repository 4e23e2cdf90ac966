#pragma once

#include <QObject>

// The presentation state that the recorder pill, the Thoughts panel and the overlay
// coordinator share: one instance per coordinator, handed to both views by reference.
// Main thread only.
//
// The four observed properties announce their changes; the transition fields (opening,
// cancelling, closingDuration) are read when the views next draw and announce nothing, so
// setting them never causes a redraw on its own.
class RecorderPresentation : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
    Q_PROPERTY(bool opensUp READ opensUp WRITE setOpensUp NOTIFY opensUpChanged)
    Q_PROPERTY(
        bool libraryExpanded READ libraryExpanded WRITE setLibraryExpanded NOTIFY libraryExpandedChanged)
    Q_PROPERTY(
        bool thoughtsVisible READ thoughtsVisible WRITE setThoughtsVisible NOTIFY thoughtsVisibleChanged)
    Q_PROPERTY(bool opening READ opening WRITE setOpening)
    Q_PROPERTY(bool cancelling READ cancelling WRITE setCancelling)
    Q_PROPERTY(double closingDuration READ closingDuration WRITE setClosingDuration)

public:
    explicit RecorderPresentation(QObject* parent = nullptr);

    // The recorder shows its expanded recording layout.
    bool expanded() const { return m_expanded; }
    void setExpanded(bool value);
    // The expanded recorder, the recall tab, the receipt and an attached Thoughts panel lie
    // above the pill (true) or below it.
    bool opensUp() const { return m_opensUp; }
    void setOpensUp(bool value);
    // The Thoughts panel lists the whole library, at its expanded size.
    bool libraryExpanded() const { return m_libraryExpanded; }
    void setLibraryExpanded(bool value);
    // The Thoughts panel's content is shown.
    bool thoughtsVisible() const { return m_thoughtsVisible; }
    void setThoughtsVisible(bool value);

    // The running transition of the recorder opens (true) or closes it.
    bool opening() const { return m_opening; }
    void setOpening(bool value) { m_opening = value; }
    // The closing under way is a cancellation.
    bool cancelling() const { return m_cancelling; }
    void setCancelling(bool value) { m_cancelling = value; }
    // Length of the closing transition, in seconds.
    double closingDuration() const { return m_closingDuration; }
    void setClosingDuration(double seconds) { m_closingDuration = seconds; }

signals:
    void expandedChanged();
    void opensUpChanged();
    void libraryExpandedChanged();
    void thoughtsVisibleChanged();

private:
    bool m_expanded = false;
    bool m_opensUp = true;
    bool m_libraryExpanded = false;
    bool m_thoughtsVisible = false;
    bool m_opening = true;
    bool m_cancelling = false;
    double m_closingDuration = 0.28;
};
