#include "controls/DlgMessage.h"
#include "controls/FocusMark.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <QtMath>

#include "app/Gbk.h"
#include "controls/ColorButton.h"
#include "controls/GdipButton.h"
#include "controls/Skin.h"
#include "controls/StaticEx.h"

namespace {
constexpr int kWidth = 320;
constexpr int kHeight = 140;
constexpr int kTextTop = 50;
constexpr int kMargin = 15;
constexpr int kButtonsBelowText = 15;  // between the text's last line and the buttons
constexpr int kButtonHeight = 35;

QTextOption WrapOption(Qt::Alignment alignment) {
    QTextOption option(alignment);
    // A path or a number longer than a line breaks where it must.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// Line breaks of the text as the layout knows them.
QString LayoutText(const QString& text) {
    QString out = text;
    out.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    out.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return out;
}

// The message text: drawn wrapped at word boundaries, or anywhere a word is
// longer than the line, so that nothing of it is cut.
class MessageText : public CStaticEx {
public:
    explicit MessageText(QWidget* parent) : CStaticEx(QString(), parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        const QTextOption option = WrapOption(alignment());
        const QRectF area = contentsRect();
        const QString text = LayoutText(this->text());
        // The lines as a block, centred vertically in the label.
        QRectF block = p.boundingRect(area, text, option);
        block.setLeft(area.left());
        block.setWidth(area.width());
        block.moveTop(area.top() + qMax(0.0, (area.height() - block.height()) / 2));
        p.drawText(block, text, option);
    }
};
}  // namespace

QSize CDlgMessage::TextSize(const QString& text, const QFont& font, int width) {
    QTextLayout layout(LayoutText(text), font);
    layout.setTextOption(WrapOption(Qt::AlignLeft));
    layout.beginLayout();
    qreal height = 0;
    qreal widest = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
        widest = qMax(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return QSize(qCeil(widest), qCeil(height));
}

CDlgMessage::CDlgMessage(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(kWidth, kHeight);
    setFont(Skin::Font(13));
    FocusMark::LeaveEnterToWindow(this);  // Enter is "确定" wherever the focus is

    title_ = new CStaticEx(QString(), this);
    title_->SetTextColor(Qt::white);
    title_->SetTextFont(13);
    title_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title_->setWordWrap(false);

    text_ = new MessageText(this);
    text_->SetTextColor(QColor(0, 0, 0));
    text_->SetTextFont(12);  // the width estimate below assumes 12 px characters

    close_ = new CGdipButton(this);
    close_->SetImage(194);
    close_->SetToolTipText(QStringLiteral("关闭"));
    connect(close_, &QAbstractButton::clicked, this, &CDlgMessage::reject);

    ok_ = new CColorButton(QStringLiteral("确定"), this);
    ok_->SetBkColors(QColor(131, 75, 114), QColor(160, 57, 164), QColor(133, 46, 136), QColor(86, 42, 96));
    ok_->SetTextColor(Qt::white);
    ok_->SetCentered(true);
    ok_->SetRightText(QString());
    ok_->SetCaptionFont(13);
    connect(ok_, &QAbstractButton::clicked, this, [this] { done(Ok); });

    cancel_ = new CColorButton(QStringLiteral("取消"), this);
    cancel_->SetBkColors(QColor(255, 255, 255), QColor(234, 216, 228), QColor(190, 167, 183),
                         QColor(108, 70, 117));
    cancel_->SetTextColor(Qt::black);
    cancel_->SetCentered(true);
    cancel_->SetRightText(QString());
    cancel_->SetCaptionFont(13);
    connect(cancel_, &QAbstractButton::clicked, this, [this] { done(Cancel); });

    Layout();
}

void CDlgMessage::SetMessage(const QString& title, const QString& text, bool singleButton,
                             const QString& okText, const QString& cancelText) {
    title_->setText(title);
    setWindowTitle(title);
    text_->setText(text);
    ok_->setText(okText);
    cancel_->setText(cancelText);
    singleButton_ = singleButton;
    // A text longer than a line wraps; the box grows downwards to hold every
    // line above the buttons.
    textHeight_ = TextSize(text, text_->font(), kWidth - 2 * kMargin).height();
    const int width = kWidth;
    const int height = qMax(kHeight, kTextTop + textHeight_ + kButtonsBelowText + kButtonHeight + kMargin);
    setFixedSize(width, height);
    Layout();
}

QRect CDlgMessage::TextRect(const QString& text, int boxWidth, bool* centred) {
    const int estimate = 6 * int(Gbk::ByteLength(text.toStdString()));
    const bool fits = estimate <= boxWidth - 30;
    if (centred) *centred = fits;
    if (fits) return QRect((boxWidth - estimate) / 2, 50, estimate, 50);
    return QRect(15, 50, boxWidth - 30, 50);
}

void CDlgMessage::Layout() {
    const int w = width();
    const int h = height();
    title_->setGeometry(10, 5, 150, 25);
    close_->setGeometry(w - 26, 3, 24, 24);
    // The rule decides between centred and left-aligned; the label itself spans
    // the whole line so that an estimate a little short of the real text width
    // neither wraps nor cuts it (a centred text keeps the same centre).
    bool centred = false;
    const QRect rule = TextRect(text_->text(), w, &centred);
    // The text is centred vertically in its band, 50 px or as tall as its lines.
    text_->setGeometry(kMargin, kTextTop, w - 2 * kMargin, qMax(rule.height(), textHeight_));
    text_->setAlignment((centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    // The buttons keep their places about the middle of a wider box.
    const int top = h - 50;
    const int shift = (w - kWidth) / 2;
    if (singleButton_) {
        ok_->setGeometry(100 + shift, top, 120, kButtonHeight);
        cancel_->hide();
    } else {
        ok_->setGeometry(80 + shift, top, 70, kButtonHeight);
        cancel_->setGeometry(165 + shift, top, 70, kButtonHeight);
        cancel_->show();
    }
}

void CDlgMessage::reject() {
    done(Cancel);
}

void CDlgMessage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Skin::PaintBandedFrame(p, rect());
}

void CDlgMessage::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    Layout();
}

void CDlgMessage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        done(Ok);
        return;
    }
    QDialog::keyPressEvent(event);  // Escape rejects: Cancel
}

void CDlgMessage::mousePressEvent(QMouseEvent* event) {
    if (drag_.Press(this, event)) {
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void CDlgMessage::mouseMoveEvent(QMouseEvent* event) {
    if (drag_.Move(this, event)) {
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void CDlgMessage::mouseReleaseEvent(QMouseEvent* event) {
    drag_.Release();
    QDialog::mouseReleaseEvent(event);
}
