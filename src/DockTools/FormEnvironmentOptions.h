#pragma once

#include "DockTools/FormTreePages.h"

// "Umgebungsoptionen": the editor pages, then every personality's pages.
class TFormEnvironmentOptions : public TFormTreePages {
    Q_OBJECT
public:
    explicit TFormEnvironmentOptions(QWidget* parent = nullptr);

protected:
    void AddPages(TTreePage* root) override;
    void AfterSave() override;
};
