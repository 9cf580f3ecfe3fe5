// The controls gallery: every skinned control in every state and every
// picture of the skin, on one page.
//   quelmi_gallery                       shows the page
//   quelmi_gallery --screenshot <file>   renders it into a PNG and exits
#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "SkinIndex.h"
#include "controls/ButtonEdit.h"
#include "controls/ColorButton.h"
#include "controls/DlgMessage.h"
#include "controls/FlatButton.h"
#include "controls/GdipButton.h"
#include "controls/GifImage.h"
#include "controls/LinkButton.h"
#include "controls/ListCtrlEx.h"
#include "controls/MySliderControl.h"
#include "controls/PictureEx.h"
#include "controls/Skin.h"
#include "controls/StaticEx.h"

namespace {

// Default text colour of the labels.
const QColor kGrey(0x5C, 0x5C, 0x5C);
// Indexed by the state numbers Force takes, also used as column headings.
const char* const kStateNames[4] = {"normal", "hover", "pressed", "disabled"};

// Puts a button into one of the four states without a mouse.
void Force(QAbstractButton* b, int state) {
    // Only sets, never clears: state 0 leaves the button as created, 1 marks it under the mouse, 2
    // adds the down state on top of hover, 3 disables it. Callers use freshly made buttons.
    if (state == 1 || state == 2) b->setAttribute(Qt::WA_UnderMouse, true);
    if (state == 2) b->setDown(true);
    if (state == 3) b->setEnabled(false);
}

// A white page with purple title band, like the program's windows.
class Page : public QWidget {
public:
    explicit Page(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    // Paint order: white page, 30-pixel title band, the extra bands, then a one-pixel border;
    // adjusted(0, 0, -1, -1) keeps the right and bottom edges inside the widget.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.fillRect(0, 0, width(), 30, Skin::Purple());
        for (const QRect& band : bands) p.fillRect(band, Skin::Purple());
        p.setPen(Skin::Purple());
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }

public:
    // Filled by ImageButtons and Tabs before the page is shown, so the first paint already has
    // them.
    std::vector<QRect> bands;  // purple areas behind controls meant for title bands
};

// Defaults: 12-pixel text, grey, normal weight.
CStaticEx* Label(QWidget* parent, const QString& text, QRect r, int height = 12, QColor colour = kGrey,
                 int weight = 400) {
    auto* l = new CStaticEx(text, parent);
    l->SetTextColor(colour);
    l->SetTextFont(height, weight);
    l->setGeometry(r);
    return l;
}

void Section(QWidget* parent, const QString& text, int x, int y) {
    // A bold 15-pixel purple heading, 560 by 22; each section moves y down 28 after it.
    Label(parent, text, QRect(x, y, 560, 22), 15, Skin::Purple(), 700);
}

QLabel* Picture(QWidget* parent, const QImage& img, QPoint at, qreal scale = 1.0) {
    auto* l = new QLabel(parent);
    QPixmap pm = QPixmap::fromImage(img);
    // Scales the pixmap, not the label: 0.5 turns an 880 by 100 picture into 440 by 50, and the
    // geometry below takes the scaled size.
    if (scale != 1.0) pm = pm.scaled(pm.size() * scale, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    l->setPixmap(pm);
    l->setGeometry(QRect(at, pm.size()));
    return l;
}

void Move(CListCtrlEx* list, QPoint p) {
    // A move with no buttons held, with the position given in viewport coordinates and also mapped
    // to global ones.
    QMouseEvent e(QEvent::MouseMove, p, list->viewport()->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    // Delivered to the viewport synchronously, so the list has reacted before Move returns.
    QCoreApplication::sendEvent(list->viewport(), &e);
}

// ----- the sections -----

int Edits(QWidget* page, int x, int y) {
    Section(page, "CButtonEdit", x, y);
    y += 28;
    struct Row {
        const char* what;
        std::function<void(CButtonEdit*)> setup;
    };
    // Each row gets a 190-pixel caption and a 250 by 34 edit, rows 42 pixels apart.
    const std::vector<Row> rows = {
        {"hint shown (password box)",
         [](CButtonEdit* e) {
             e->SetPasswordMode(true);
             e->SetHint(QStringLiteral("请输入密码"));
             e->SetBorderColor(QColor(172, 172, 172));
         }},
        {"password, masked, clear button",
         [](CButtonEdit* e) {
             e->SetPasswordMode(true);
             e->SetHint(QStringLiteral("请输入密码"));
             e->SetClearButton(226);
             e->SetBorderColor(QColor(172, 172, 172));
             e->setText("secret1");
         }},
        {"search hint with icon",
         [](CButtonEdit* e) {
             e->SetLeftIcon(218);
             e->SetHint(QStringLiteral("拼音、汉字或号码搜索"));
             e->SetHintColor(QColor(0xAC, 0xAC, 0xAC));
             e->SetBorderColor(QColor(0xAC, 0xAC, 0xAC));
         }},
        {"dial pad entry, 22 px",
         [](CButtonEdit* e) {
             e->SetEditFont(22);
             e->SetDigitsOnly(true);
             e->SetClearButton(226);
             e->SetHint(QStringLiteral("打座机，加区号"));
             e->setText("13800138000");
         }},
        {"disabled",
         [](CButtonEdit* e) {
             e->SetHint(QStringLiteral("6-15位字符"));
             e->SetBorderColor(QColor(220, 220, 220));
             e->setEnabled(false);
         }},
    };
    for (const Row& r : rows) {
        Label(page, QString::fromUtf8(r.what), QRect(x, y + 8, 190, 20));
        auto* e = new CButtonEdit(page);
        e->setGeometry(x + 190, y, 250, 34);
        // Setup runs after the geometry is set, on an edit that already has its size.
        r.setup(e);
        y += 42;
    }
    // The next free y: starting at 44, the heading moves to 72 and five rows end at 72 + 5 * 42 =
    // 282.
    return y;
}

int ColorButtons(QWidget* page, int x, int y) {
    Section(page, "CColorButton", x, y);
    y += 28;
    // State headings sit above the four button columns, which start at x + 110 and are 118 apart.
    for (int s = 0; s < 4; ++s) Label(page, kStateNames[s], QRect(x + 110 + s * 118, y, 110, 18));
    y += 20;
    struct Scheme {
        const char* what;
        std::function<void(CColorButton*)> setup;
    };
    const std::vector<Scheme> schemes = {
        {"settings menu",
         [](CColorButton* b) {
             b->setText(QStringLiteral("资费"));
             b->SetIcon(220);
             b->SetCaptionFont(13);
         }},
        {"OK",
         [](CColorButton* b) {
             b->setText(QStringLiteral("确定"));
             b->SetBkColors(QColor(131, 75, 114), QColor(160, 57, 164), QColor(133, 46, 136),
                            QColor(86, 42, 96));
             b->SetTextColor(Qt::white);
             b->SetCentered(true);
             b->SetRightText(QString());
             b->SetCaptionFont(14);
         }},
        {"Cancel",
         [](CColorButton* b) {
             b->setText(QStringLiteral("取消"));
             b->SetBkColors(Qt::white, QColor(234, 216, 228), QColor(190, 167, 183), QColor(108, 70, 117));
             b->SetTextColor(Qt::black);
             b->SetCentered(true);
             b->SetRightText(QString());
             b->SetCaptionFont(14);
         }},
        {"call",
         [](CColorButton* b) {
             b->setText(QStringLiteral("呼叫"));
             b->SetBkColors(QColor(0, 152, 74), QColor(28, 186, 104), QColor(2, 128, 63),
                            QColor(46, 150, 82));
             b->SetTextColor(Qt::white);
             b->SetCentered(true);
             b->SetRightText(QString());
             b->SetCaptionFont(16);
         }},
        {"hang up / log out",
         [](CColorButton* b) {
             b->setText(QStringLiteral("挂断"));
             b->SetBkColors(QColor(165, 53, 54), QColor(206, 67, 69), QColor(120, 40, 41),
                            QColor(187, 187, 187));
             b->SetTextColor(Qt::white);
             b->SetCentered(true);
             b->SetRightText(QString());
             b->SetCaptionFont(16);
         }},
    };
    // Five schemes times four states: one row of 112 by 40 buttons per scheme, rows 48 pixels
    // apart.
    for (const Scheme& sc : schemes) {
        Label(page, QString::fromUtf8(sc.what), QRect(x, y + 12, 105, 20));
        for (int s = 0; s < 4; ++s) {
            auto* b = new CColorButton(page);
            b->setGeometry(x + 110 + s * 118, y, 112, 40);
            sc.setup(b);
            // The state is forced after the scheme is applied.
            Force(b, s);
        }
        y += 48;
    }
    return y;
}

int Messages(QWidget* page, int x, int y) {
    Section(page, "CDlgMessage", x, y);
    y += 28;
    // The dialogs live on the stack only long enough to be rendered; the page shows their
    // pictures, not the dialogs.
    CDlgMessage one;
    one.SetMessage(QStringLiteral("提示"), QStringLiteral("登录失败"), true);
    Picture(page, one.grab().toImage(), QPoint(x, y));
    CDlgMessage two;
    two.SetMessage(
        QStringLiteral("删除联系人"),
        QStringLiteral("确定删除联系人'欧阳明月'吗？删除后该联系人的通话记录将保留，但不再显示联系人名称。"),
        false, QStringLiteral("删除"), QStringLiteral("取消"));
    // The second picture sits 150 pixels lower, and the section always reports 300 pixels of
    // height whatever the pictures measure.
    Picture(page, two.grab().toImage(), QPoint(x, y + 150));
    return y + 300;
}

int ImageButtons(Page* page, int x, int y) {
    Section(page, "CGdipButton: four-frame pictures in four states", x, y);
    y += 28;
    for (int s = 0; s < 4; ++s) Label(page, kStateNames[s], QRect(x + 70 + s * 100, y, 90, 18));
    y += 20;
    // Title-band pictures on purple.
    const int bandTop = y;
    const std::vector<int> band = {194, 195, 213, 225};
    for (int id : band) {
        Label(page, QString::number(id), QRect(x, y + 4, 60, 20), 12, Qt::white);
        for (int s = 0; s < 4; ++s) {
            auto* b = new CGdipButton(page);
            b->SetImage(id);
            if (id == 225) b->SetCaption(QStringLiteral("刷新"));
            const QImage img = Skin::Picture(id);
            // The picture holds four frames side by side, so a button is a quarter of its width: a
            // 96-pixel picture gives 24-pixel buttons.
            b->setGeometry(x + 70 + s * 100, y, img.width() / 4, img.height());
            Force(b, s);
        }
        y += 30;
    }
    // One purple rectangle behind the four title-band rows: 30 pixels per row plus 4 above, so 124
    // high, and from 6 pixels left of the captions.
    page->bands.push_back(QRect(x - 6, bandTop - 4, 480, y - bandTop + 4));
    y += 8;
    // Pictures meant for light backgrounds, without a band; each row is as tall as its picture
    // plus 6 pixels.
    const std::vector<int> light = {226, 230, 236, 205, 206, 208, 210, 197, 231, 232, 233};
    for (int id : light) {
        const QImage img = Skin::Picture(id);
        // The caption is centred on the row: a 40-pixel picture puts it at y + 11.
        Label(page, QString::number(id), QRect(x, y + img.height() / 2 - 9, 60, 20));
        for (int s = 0; s < 4; ++s) {
            auto* b = new CGdipButton(page);
            b->SetImage(id);
            b->setGeometry(x + 70 + s * 100, y, img.width() / 4, img.height());
            Force(b, s);
        }
        y += img.height() + 6;
    }
    return y;
}

int Tabs(Page* page, int x, int y) {
    Section(page, "CGdipButton: tabs 177-180, one row per state", x, y);
    y += 28;
    // Band behind all sixteen tabs: 4 * 92 + 20 = 388 wide and 4 * 89 + 6 = 362 high.
    page->bands.push_back(QRect(x, y, 4 * 92 + 20, 4 * 89 + 6));
    for (int s = 0; s < 4; ++s) {
        for (int t = 0; t < 4; ++t) {
            auto* b = new CGdipButton(page);
            b->SetImage(177 + t);
            // Four tab pictures per row, one row per state, each 92 by 89.
            b->setGeometry(x + 10 + t * 92, y + 2 + s * 89, 92, 89);
            Force(b, s);
        }
    }
    return y + 4 * 89 + 10;
}

int Keys(QWidget* page, int x, int y) {
    Section(page, "CGdipButton: dial pad keys 182-187, 7, 189, 190, 191, 181, 192", x, y);
    y += 28;
    const int ids[12] = {182, 183, 184, 185, 186, 187, 7, 189, 190, 191, 181, 192};
    for (int i = 0; i < 12; ++i) {
        auto* b = new CGdipButton(page);
        b->SetImage(ids[i]);
        // Three columns of 145 and four rows of 60: index 4 falls in column 1, row 1, and index 10
        // in column 1, row 3.
        b->setGeometry(x + (i % 3) * 145, y + (i / 3) * 60, 145, 60);
        if (i == 4) Force(b, 1);
        if (i == 10) Force(b, 2);
        if (i == 9 || i == 11) Force(b, 3);  // add and backspace start disabled
    }
    // Placed at y + 244, just under the 240 pixels of keys.
    Label(page, "key 5 hover, key 0 pressed, add and backspace disabled", QRect(x, y + 244, 480, 18));
    return y + 264;
}

struct ListDemo {
    CListCtrlEx* contacts;
    CListCtrlEx* history;
};

// The pointer over the lists (needs the lists laid out, so after show()).
void HoverLists(const ListDemo& demo) {
    // Row 1, column 2 of the contacts holds the call picture, so its centre puts the pointer over
    // that picture.
    Move(demo.contacts, demo.contacts->CellRect(1, 2).center());
    // The first move makes history row 1 hot, which runs the listHotTrack handler set up in Lists.
    Move(demo.history, demo.history->CellRect(1, 1).topLeft() + QPoint(4, 4));
    // Taken after that move, so the hover picture has been placed for the row before the pointer
    // goes onto it.
    Move(demo.history, demo.history->HoverImageRect().center());
}

int Lists(QWidget* page, int x, int y, ListDemo& demo) {
    Section(page, "CListCtrlEx", x, y);
    y += 28;
    const QFont small = Skin::Font(12);

    // Contacts: avatar, two lines, call picture; row 1 hot with the picture under the mouse.
    auto* contacts = new CListCtrlEx(page);
    contacts->setGeometry(x, y, 400, 245);
    contacts->SetRowHeight(60);
    contacts->SetHotBkColor(QColor(0xF2, 0xF0, 0xF3));
    contacts->SetSelectedBkColor(QColor(0xED, 0xEB, 0xEE));
    contacts->InsertColumn(0, QStringLiteral("姓名"), Qt::AlignLeft, 330);
    // A zero-width column, so it takes no space on screen.
    contacts->InsertColumn(1, QStringLiteral("id"), Qt::AlignLeft, 0);
    contacts->InsertColumn(2, QStringLiteral("拨号"), Qt::AlignLeft, 60);
    contacts->SetColumnFontHeight(0, 16);
    contacts->SetColumnImage(2, 230);
    contacts->SetItemIcon(0, 0, 211, 47, 5);
    contacts->SetItemIcon(-1, 0, 212, 47, 5);
    contacts->SetItemTextColor(0, 0, QColor(0x84, 0x1D, 0x88));
    const char* const people[4][3] = {{"Quelmi客服", "075526880000", "广东 深圳"},
                                      {"欧阳明月", "13800138000", "北京"},
                                      {"张三", "02161234567", "上海"},
                                      {"李四", "13912345678", ""}};
    for (int i = 0; i < 4; ++i) {
        contacts->InsertItem(i, QString::fromUtf8(people[i][0]));
        contacts->SetSecondRowText(i, 0, QString::fromUtf8(people[i][1]), kGrey, small);
        // An empty third field gets no third text, so the fourth person shows two lines only.
        if (*people[i][2]) contacts->SetThirdText(i, 0, QString::fromUtf8(people[i][2]), kGrey, small);
    }
    contacts->SetSelectedItem(2);
    demo.contacts = contacts;

    // History: time column with the hover picture, icon column; hot row 0.
    auto* history = new CListCtrlEx(page);
    history->setGeometry(x + 410, y, 420, 245);
    history->SetRowHeight(60);
    history->SetHotBkColor(QColor(0xF2, 0xF0, 0xF3));
    history->SetSelectedBkColor(QColor(0xED, 0xEB, 0xEE));
    history->InsertColumn(0, QStringLiteral("姓名"), Qt::AlignLeft, 280);
    history->InsertColumn(1, QStringLiteral("时间"), Qt::AlignLeft, 80);
    history->InsertColumn(2, QStringLiteral("id"), Qt::AlignLeft, 0);
    history->InsertColumn(3, QStringLiteral("contactId"), Qt::AlignLeft, 0);
    history->InsertColumn(4, QStringLiteral("图标"), Qt::AlignLeft, 60);
    history->SetColumnFontHeight(0, 16);
    history->SetItemIcon(-1, 0, 212, 47, 5);
    history->SetItemTextColor(-1, 1, kGrey);
    history->SetColumnFontHeight(1, 11);
    history->SetHoverImageColumn(1);
    history->SetColumnImage(4, 236);
    const char* const calls[4][3] = {{"张三", "02161234567", "今天 09:41"},
                                     {"", "13912345678", "昨天 23:50"},
                                     {"欧阳明月", "13800138000", "06-01 18:05"},
                                     {"", "075526880000", "05-28 10:12"}};
    for (int i = 0; i < 4; ++i) {
        const bool named = *calls[i][0];
        // An unnamed call shows its number as the first line and gets no second row.
        history->InsertItem(i, QString::fromUtf8(named ? calls[i][0] : calls[i][1]));
        if (named) history->SetSecondRowText(i, 0, QString::fromUtf8(calls[i][1]), kGrey, small);
        history->SetItemText(i, 1, QString::fromUtf8(calls[i][2]));
    }
    QObject::connect(history, &CListCtrlEx::listHotTrack, history, [history](int item, int) {
        // Picks picture 205 or 206 for the hot row by FindSecondRowText; the caption below expects
        // 206 for row 1, the unnamed call.
        history->SetHoverImage(QString(), history->FindSecondRowText(item, 0) ? 205 : 206, 1, item);
    });
    demo.history = history;
    Label(page, "contacts: row 2 selected, row 1 hot with the call picture under the mouse",
          QRect(x, y + 248, 400, 18));
    Label(page, "history, edit mode: row 1 hot, hover picture 206 under the mouse",
          QRect(x + 410, y + 248, 420, 18));
    return y + 270;
}

int SmallControls(QWidget* page, int x, int y) {
    Section(page, "CFlatButton, CLinkButton, CStaticEx, CMySliderControl", x, y);
    y += 28;
    const char* const letters = "*ABCDEFG#";
    // Runs until the string's terminating zero: nine letters, 26 pixels apart; index 2 is B.
    for (int i = 0; letters[i]; ++i) {
        auto* f = new CFlatButton(QString(QLatin1Char(letters[i])), page);
        f->setGeometry(x + i * 26, y, 23, 16);
        if (i == 2) Force(f, 1);
    }
    Label(page, "index letters (B hovered)", QRect(x + 250, y, 200, 18));
    y += 26;
    auto* link = new CLinkButton(QStringLiteral("免费注册打电话"), page);
    link->SetLinkColors(QColor(132, 29, 136), QColor(255, 0, 255));
    link->move(x, y);
    auto* hover = new CLinkButton(QStringLiteral("忘记密码"), page);
    hover->SetLinkColors(QColor(132, 29, 136), QColor(255, 0, 255));
    hover->move(x + 120, y);
    Force(hover, 1);
    auto* big = new CLinkButton(QStringLiteral("http://127.0.0.1:2011/web/home"), page);
    big->SetLinkFont(16);
    big->SetLinkColors(QColor(132, 29, 136), QColor(255, 0, 255));
    big->move(x + 200, y - 2);
    y += 28;
    auto* plain = Label(page, QStringLiteral("手机号直接输入，资费0.1元/分钟，不分长短途"),
                        QRect(x, y, 300, 20), 13, QColor(72, 72, 72));
    (void)plain;
    auto* red = Label(page, QStringLiteral("请输入6-15位的密码"), QRect(x + 310, y, 150, 20), 12, Qt::red);
    // The red hint gets its own white background.
    red->SetWhiteBackground();
    y += 26;
    auto* centred =
        Label(page, QStringLiteral("通话时长：00:01:05"), QRect(x, y, 300, 24), 16, QColor(0, 152, 74));
    centred->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    centred->SetBkColor(QColor(242, 240, 243));
    y += 32;
    // The volume popup's look: a slider over RGB(131,75,114) with a white inset.
    auto* popup = new QWidget(page);
    popup->setGeometry(x, y, 60, 150);
    QPalette pal = popup->palette();
    pal.setColor(QPalette::Window, QColor(131, 75, 114));
    popup->setPalette(pal);
    popup->setAutoFillBackground(true);
    auto* inset = new QWidget(popup);
    inset->setGeometry(4, 4, 52, 142);
    pal.setColor(QPalette::Window, Qt::white);
    inset->setPalette(pal);
    inset->setAutoFillBackground(true);
    auto* slider = new CMySliderControl(Qt::Vertical, inset);
    slider->setRange(0, 100);
    slider->setValue(30);
    slider->setGeometry(14, 1, 24, 140);
    auto* slider2 = new CMySliderControl(Qt::Horizontal, page);
    slider2->setGeometry(x + 80, y + 60, 200, 24);
    slider2->setValue(60);
    Label(page, "volume popup and a slider on the page", QRect(x + 80, y + 90, 300, 18));
    return y + 160;
}

int Animations(QWidget* page, int x, int y, std::vector<CPictureEx*>& players) {
    Section(page, "CPictureEx: GIF 169 and 234 playing, and their frames", x, y);
    y += 28;
    int px = x;
    // Two players 110 pixels apart, kept in players so main can start and later stop them.
    for (int id : {169, 234}) {
        auto* picture = new CPictureEx(page);
        picture->setGeometry(px, y, 100, 100);
        picture->Load(id);
        players.push_back(picture);
        px += 110;
    }
    y += 108;
    for (int id : {169, 234}) {
        // The same GIF files are decoded again here to show each frame on its own.
        QFile file(Skin::ResourcePath(id, "GIF"));
        file.open(QIODevice::ReadOnly);
        GifImage gif;
        gif.Decode(file.readAll());
        int fx = x;
        for (const GifImage::Frame& f : gif.Frames()) {
            QImage tile(gif.ScreenSize(), QImage::Format_ARGB32);
            tile.fill(Qt::white);
            // Each frame is drawn at its own offset on a white tile the size of the GIF's logical
            // screen, so partial frames appear where they belong.
            QPainter(&tile).drawImage(f.rect.topLeft(), f.image);
            // Tiles are scaled to 0.36 and placed 39 pixels apart: a 100-pixel screen gives
            // 36-pixel tiles with 3 pixels between them.
            Picture(page, tile, QPoint(fx, y), 0.36);
            fx += 39;
        }
        y += 42;
    }
    return y;
}

int Pictures(Page* page, int x, int y, int width) {
    Section(page, "single pictures (header 170 at half size)", x, y);
    y += 28;
    Picture(page, Skin::Picture(170), QPoint(x, y), 0.5);
    Label(page, "170", QRect(x + 440, y + 14, 40, 18));
    Picture(page, Skin::Picture(203), QPoint(x + 480, y - 10), 0.5);
    Label(page, "203 (half)", QRect(x + 700, y + 14, 80, 18));
    y += 60;
    int px = x;
    for (int id : {128, 209, 211, 212, 223, 242, 216, 217, 218, 219, 220, 221}) {
        // Picture 128 is read as an ICON resource; the others as ordinary pictures.
        const QImage img = id == 128 ? Skin::Picture(128, "ICON") : Skin::Picture(id);
        if (id == 242) {
            // The avatar frame over the avatar, as in the main window's header.
            QImage both(58, 54, QImage::Format_ARGB32);
            both.fill(Skin::Purple());
            QPainter p(&both);
            p.drawImage(5, 4, Skin::Picture(223));
            p.drawImage(0, 0, img);
            p.end();
            Picture(page, both, QPoint(px, y));
        } else {
            // Centred in a 64-pixel slot: a 40-pixel picture is moved down 12.
            Picture(page, img, QPoint(px, y + (64 - img.height()) / 2));
        }
        Label(page, QString::number(id), QRect(px, y + 68, 60, 18));
        // Advances by the picture's width, at least 40, plus 22.
        px += std::max(img.width(), 40) + 22;
        // Wraps to a new row once px passes x + width - 60, which is 1540 for the call from main.
        if (px > x + width - 60) {
            px = x;
            y += 90;
        }
    }
    // Leaves room for the last row's pictures and captions.
    return y + 90;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString screenshot;
    // The flag needs a value after it, so a trailing --screenshot is ignored; the last one given
    // wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (QString::fromLocal8Bit(argv[i]) == "--screenshot")
            screenshot = QString::fromLocal8Bit(argv[i + 1]);
    }

    Page page;
    page.setWindowTitle(QStringLiteral("Quelmi 控件"));
    // Frameless because the page paints its own title band with close and minimise buttons.
    page.setWindowFlags(Qt::FramelessWindowHint);
    Label(&page, QStringLiteral("Quelmi网络电话 · 控件与皮肤"), QRect(10, 5, 400, 22), 16, Qt::white);
    auto* close = new CGdipButton(&page);
    close->SetImage(194);
    auto* minimise = new CGdipButton(&page);
    minimise->SetImage(195);

    // Three columns, then the lists and the single pictures below them.
    const int colA = 14;
    const int colB = 610;
    const int colC = 1120;
    // Each section returns the y below it, so the sections stack down each column.
    int a = Edits(&page, colA, 44);
    a = ColorButtons(&page, colA, a + 8);
    a = Tabs(&page, colA, a + 8);
    int b = Messages(&page, colB + 60, 44);
    b = Keys(&page, colB, b + 4);
    b = SmallControls(&page, colB, b + 8);
    std::vector<CPictureEx*> players;
    int c = ImageButtons(&page, colC, 44);
    c = Animations(&page, colC, c + 8, players);
    // The lists start under the tallest of the three columns.
    const int listsTop = std::max({a, b, c}) + 8;
    ListDemo demo{};
    const int afterLists = Lists(&page, colA, listsTop, demo);
    // The single pictures sit beside the lists at the same top, and the page ends under whichever
    // is taller.
    const int end = std::max(Pictures(&page, 860, listsTop, 740), afterLists);
    page.resize(1620, end + 12);
    // Placed after the resize because they hang from the right edge: 1620 - 26 = 1594.
    close->setGeometry(page.width() - 26, 3, 24, 24);
    minimise->setGeometry(page.width() - 50, 3, 24, 24);

    if (screenshot.isEmpty()) {
        page.show();
        // Lets the page lay out and show before HoverLists, which needs the lists' real cells.
        QCoreApplication::processEvents();
        HoverLists(demo);
        for (CPictureEx* p : players) p->Draw();
        return app.exec();
    }
    page.show();
    // Keep the pointer off the page so the forced states stay as they are.
    QCursor::setPos(page.screen()->geometry().bottomRight());
    QCoreApplication::processEvents();
    HoverLists(demo);
    for (CPictureEx* p : players) p->Draw();
    // 600 ms of event processing lets the hover moves and the animations act before the grab.
    const QDeadlineTimer settle(600);
    while (!settle.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The players are stopped before the grab.
    for (CPictureEx* p : players) p->Stop();
    QCoreApplication::processEvents();
    // Prints the outcome with the page size; the exit status is 1 when the PNG could not be saved.
    const bool saved = page.grab().save(screenshot, "PNG");
    std::printf("%s %s (%dx%d)\n", saved ? "saved" : "could not save", qPrintable(screenshot), page.width(),
                page.height());
    return saved ? 0 : 1;
}
