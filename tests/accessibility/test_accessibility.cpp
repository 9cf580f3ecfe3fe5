// The windows as a screen reader sees them: the accessibility tree read over
// at-spi2 (python3-pyatspi) from a real X display, with a private session bus
// and accessibility bus started for this executable.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "AccessibilityRig.h"
#include "LoggedIn.h"
#include "WidgetTest.h"
#include "XDesktop.h"
#include "call/Call.h"
#include "calls/DialingDlg.h"
#include "login/DlgLogin.h"
#include "main/QuelmiDlg.h"

namespace {

struct Node {
    std::string window, role, name, description;
    bool showing = false;
};

// The tree of this process as the accessibility bus gives it (Debian's Python, which
// python3-pyatspi is built for, whatever python3 the PATH names).
std::vector<Node> ReadTree(std::string* error) {
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(QUELMI_ATSPI_TREE), QString::number(QCoreApplication::applicationPid()),
                  QStringLiteral("30")});
    // The tree is answered by this process's event loop: keep it running.
    if (!WaitUntil([&] { return reader.state() == QProcess::NotRunning; }, 60000)) {
        reader.kill();
        reader.waitForFinished(5000);
        *error = "the tree reader did not finish";
        return {};
    }
    if (reader.exitCode() != 0) *error = reader.readAllStandardError().toStdString();
    std::vector<Node> nodes;
    for (const QByteArray& line : reader.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() != 5) continue;
        nodes.push_back(
            {f[0].toStdString(), f[1].toStdString(), f[2].toStdString(), f[3].toStdString(), f[4] == "1"});
    }
    return nodes;
}

// The roles of controls a user acts on: each must have a name (a line edit is "text").
const std::set<std::string> kControlRoles = {"push button",   "text",      "entry",
                                             "password text", "check box", "radio button",
                                             "combo box",     "page tab",  "toggle button"};

struct WindowCase {
    const char* title;               // the window's accessible name
    std::vector<std::string> names;  // controls that must be there, showing
};

class AccessibilityTree : public ::testing::Test {
protected:
    void SetUp() override {
        if (!AccessibilityRig::ready.empty()) {
            if (StrictTests()) FAIL() << AccessibilityRig::ready;
            GTEST_SKIP() << "accessibility rig missing: " << AccessibilityRig::ready;
        }
    }

    // Every named control of `c` is in its window and showing, and no showing
    // control of that window is nameless.
    void Check(const std::vector<Node>& nodes, const WindowCase& c) {
        SCOPED_TRACE(c.title);
        std::map<std::string, int> showingNames;
        int inWindow = 0;
        for (const Node& n : nodes) {
            if (n.window != c.title) continue;
            ++inWindow;
            if (!n.showing || kControlRoles.count(n.role) == 0) continue;
            showingNames[n.name]++;
            EXPECT_FALSE(n.name.empty())
                << "a nameless " << n.role << " (description \"" << n.description << "\")";
        }
        ASSERT_GT(inWindow, 0) << "no window named " << c.title;
        std::string shown;  // what the window shows, for the failure message
        for (const Node& n : nodes) {
            if (n.window == c.title && n.showing)
                shown += "\n  " + n.role + " \"" + n.name + "\" (" + n.description + ")";
        }
        for (const std::string& name : c.names)
            EXPECT_EQ(showingNames.count(name), 1u) << name << " in" << shown;
    }
};

TEST_F(AccessibilityTree, EveryControlOfTheMainLoginAndCallWindowsHasAName) {
    CDlgLogin login{TestSession()};
    login.setWindowTitle(QStringLiteral("登录窗口"));  // told apart from the main window
    login.show();
    // One call in the history, so that its list has a row to expose.
    TestSession().contactDb().Exec(
        "insert into history(nickName, number, startTime) values('张三', '13800138000', '2026-12-14 "
        "18:30:00');");
    CQuelmiDlg main{TestSession()};
    main.show();
    AccountSession& session = TestSession();
    CDialingDlg call(
        new Call(session.services().pjsuaApp(), session.contactDb(), session.services().serverRequest()));
    call.SetCallNumber(QStringLiteral("13800138000"));
    call.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&login));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&call));

    std::string error;
    const std::vector<Node> nodes = ReadTree(&error);
    ASSERT_TRUE(error.empty()) << error;
    const std::vector<WindowCase> windows = {
        {"Quelmi网络电话",
         // the header, then the dial pad
         {"拨号", "联系人", "设置",
          "充值", "刷新",   "最小化",
          "关闭", "1",      "2",
          "3",    "4",      "5",
          "6",    "7",      "8",
          "9",    "0",      "添加到联系人",
          "退格", "呼叫",   "打座机，加区号"}},
        {"登录窗口",
         {"账号", "密码", "记住密码", "自动登录", "登录", "免费注册打电话", "忘记密码", "访问官网", "最小化",
          "关闭"}},
        {"正在呼叫", {"挂断", "最小化", "静音", "麦克风"}},
    };
    for (const WindowCase& c : windows) Check(nodes, c);

    // The history list is a list of rows, each named by what it shows.
    bool list = false, row = false;
    for (const Node& n : nodes) {
        if (n.window != "Quelmi网络电话") continue;
        list = list || (n.role == "list" && n.name == "通话记录列表");
        row = row || (n.role == "list item" && n.showing && n.name.find("张三") != std::string::npos &&
                      n.name.find("13800138000") != std::string::npos);
    }
    EXPECT_TRUE(list) << "no list named 通话记录列表";
    EXPECT_TRUE(row) << "the history row of 张三 13800138000 is not exposed";
}

}  // namespace
