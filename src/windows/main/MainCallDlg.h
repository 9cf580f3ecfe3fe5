#pragma once

#include "shared/SplitPage.h"

// CMainCallDlg (dialog 137): the call page, with the call history in its left
// half and the dial pad in its right half.
class CMainCallDlg : public SplitPage {
    Q_OBJECT
public:
    explicit CMainCallDlg(QWidget* parent = nullptr) : SplitPage(parent) {}
};
