#pragma once

#include <QColor>
#include <QLabel>

// CStaticEx: a text label. Text colour (default: the platform's button-text
// colour), background colour (none by default: transparent over the parent's
// pixels), font (12 px, normal weight) and the label's own alignment (left,
// centred or right; the text starts at the top and wraps). The text is always
// shown as plain text, never interpreted as markup.
class CStaticEx : public QLabel {
    Q_OBJECT
public:
    explicit CStaticEx(const QString& text = QString(), QWidget* parent = nullptr);

    void SetTextColor(const QColor& colour);
    QColor TextColor() const;
    // An opaque background in this colour; an invalid colour means transparent.
    void SetBkColor(const QColor& colour);
    QColor BkColor() const { return background_; }
    // An opaque white background.
    void SetWhiteBackground();
    void SetTextFont(int height, int weight = 400, const QString& face = QString());

private:
    QColor background_;
};
