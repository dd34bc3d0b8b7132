#include "pages/Discover.h"

#include "pages/MainPage.h"
#include "ui_Discover.h"

namespace pages {

Discover::Discover() : rootPage(MainPage::Current) { InitializeComponent(); }

Discover::~Discover() = default;

void Discover::InitializeComponent() {
    if (_contentLoaded) {
        return;
    }
    _contentLoaded = true;
    ui_ = std::make_unique<Ui::Discover>();
    ui_->setupUi(this);
    ResultsListView = ui_->ResultsListView;
    EnumerateButton = ui_->EnumerateButton;
    ConfigureButton = ui_->ConfigureButton;
}

}  // namespace pages
