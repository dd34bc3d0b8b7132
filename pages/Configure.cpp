#include "pages/Configure.h"

#include "pages/Discover.h"
#include "pages/MainPage.h"
#include "ui_Configure.h"

namespace pages {

Configure::Configure() : rootPage(MainPage::Current) { InitializeComponent(); }

Configure::~Configure() = default;

void Configure::InitializeComponent() {
    if (_contentLoaded) {
        return;
    }
    _contentLoaded = true;
    ui_ = std::make_unique<Ui::Configure>();
    ui_->setupUi(this);
    connect(ui_->BackButton, &QPushButton::clicked, this, &Configure::BackButton_Click);
}

void Configure::BackButton_Click() { rootPage->Navigate(&Discover::staticMetaObject); }

}  // namespace pages
