// The session's service registry (IID 288): providers by number and by
// class; the utilities object; and what a dialog without a view resource holds and records.
#include <gtest/gtest.h>

#include "DocumentTestSupport.h"
#include "platform/sdk/HostObject.h"
#include "platform/sdk/IApplication.h"
#include "platform/sdk/IDialogMgr.h"
#include "platform/sdk/IDialogPanels.h"
#include "platform/sdk/IK2ServiceProvider.h"
#include "platform/sdk/IK2ServiceRegistry.h"
#include "platform/sdk/IResponder.h"
#include "platform/sdk/ISession.h"
#include "platform/sdk/InterfacePtr.h"
#include "platform/sdk/ITextUtils.h"
#include "platform/sdk/StreamUtil.h"
#include "platform/sdk/Utils.h"

using namespace testdoc;

namespace {

class ServiceRegistryTest : public DocumentTest {};

TEST_F(ServiceRegistryTest, AProviderIsFoundByItsClassOnlyForItsService)
{
    ISession* session = GetExecutionContextSession();
    InterfacePtr<IK2ServiceRegistry> registry(session, 288);
    ASSERT_TRUE(registry);
    ASSERT_EQ(registry->GetServiceProviderCount(kImportProviderService), 2);
    struct Case {
        ServiceID service;
        ClassID cls;
        bool found;
    } cases[] = {
        {kImportProviderService, kTaggedTextImportProviderBoss, true},
        {kImportProviderService, kTextImportProviderBoss, true},
        {kDialogCreatorService, kTaggedTextImportProviderBoss, false},   // another service
        {kImportProviderService, kDialogBoss, false},                     // no provider at all
        {kImportProviderService, 0x7FFFFF, false},                        // no such class
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls.Get());
        InterfacePtr<IK2ServiceProvider> p(registry->QueryServiceProviderByClassID(c.service, c.cls));
        EXPECT_EQ(p != nullptr, c.found);
        if (p) {
            EXPECT_EQ(hostsdk::GetClass(p), c.cls);
        }
    }
}

// The registry and each class's interfaces are kept between calls; a class
// defined later, or rows added to one already used, show at once.
TEST_F(ServiceRegistryTest, AClassDefinedLaterIsServedAtOnce)
{
    constexpr ClassID kLateBoss = 0x7E0A01;
    constexpr ServiceID kService = 3600;   // among the test provider's
    InterfacePtr<IK2ServiceRegistry> registry(GetExecutionContextSession(), IID_IK2SERVICEREGISTRY);
    ASSERT_TRUE(registry);
    const int32 before = registry->GetServiceProviderCount(kService);
    ASSERT_GE(before, 1);
    auto signalsOnNewDoc = [&] {
        Signals().clear();
        host::CloseDocument(NewDoc());
        return Signals().size();
    };
    const size_t heard = signalsOnNewDoc();
    ASSERT_GT(heard, 0u);

    hostsdk::DefineClass({kLateBoss, kInvalidClass, {{IID_IK2SERVICEPROVIDER, kTestProviderImpl}}});
    ASSERT_EQ(registry->GetServiceProviderCount(kService), before + 1);
    InterfacePtr<IK2ServiceProvider> last(registry->QueryNthServiceProvider(kService, before));
    ASSERT_TRUE(last);
    EXPECT_EQ(hostsdk::GetClass(last), kLateBoss);
    EXPECT_EQ(hostsdk::ClassesWithInterface(IID_IK2SERVICEPROVIDER).back(), kLateBoss);
    EXPECT_FALSE(hostsdk::ClassHasInterface(kLateBoss, IID_IRESPONDER));
    EXPECT_EQ(signalsOnNewDoc(), heard);   // a provider, but no responder yet

    // An add-in to the class, made after bosses of it were.
    hostsdk::DefineClass({kLateBoss, kInvalidClass, {{IID_IRESPONDER, kTestResponderImpl}}, true});
    EXPECT_TRUE(hostsdk::ClassHasInterface(kLateBoss, IID_IRESPONDER));
    InterfacePtr<IK2ServiceProvider> again(registry->QueryServiceProviderByClassID(kService, kLateBoss));
    ASSERT_TRUE(again);
    EXPECT_TRUE(InterfacePtr<IResponder>(again, IID_IRESPONDER));
    EXPECT_EQ(signalsOnNewDoc(), 2 * heard);
}

// One utilities object serves every Utils<>; an add-in to the utilities
// class shows at once, and a utility held across that change stays usable.
TEST_F(ServiceRegistryTest, AUtilityAddedLaterIsServedAndAHeldOneStaysUsable)
{
    Utils<ITextUtils> held;
    ASSERT_TRUE(held);
    EXPECT_FALSE(InterfacePtr<IPMUnknown>(hostsdk::QueryUtility(IID_IRESPONDER)));
    const PMString family = held->GetDefaultFontFamily();

    hostsdk::DefineClass({kUtilsBoss, kInvalidClass, {{IID_IRESPONDER, kTestResponderImpl}}, true});
    InterfacePtr<IResponder> added(static_cast<IResponder*>(hostsdk::QueryUtility(IID_IRESPONDER)));
    EXPECT_TRUE(added);
    EXPECT_EQ(held->GetDefaultFontFamily(), family);
}

TEST_F(ServiceRegistryTest, ADialogWithoutAViewHasNoWidgetsAndItsWaitIsRecorded)
{
    hostsdk::ClearDialogRecords();
    InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
    InterfacePtr<IDialogMgr> dialogs(app, IID_IDIALOGMGR);
    ASSERT_TRUE(dialogs);
    IDialog* dialog = dialogs->CreateNewDialog(RsrcSpec{0, 0x1B9B00, FourCC("VIEW"), 1200}, 0);
    ASSERT_TRUE(dialog);
    InterfacePtr<IPanelControlData> panels(dialog, IID_IPANELCONTROLDATA);
    ASSERT_TRUE(panels);
    EXPECT_EQ(panels->Length(), 0);
    EXPECT_EQ(panels->FindWidget(0x1B9C7D, 9999), nullptr);
    dialog->Open(0);
    dialog->WaitForDialog();
    EXPECT_EQ(dialog->GetResult(), IDialog::kCancelled);
    const auto records = hostsdk::DialogRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].openCount, 1);
    EXPECT_EQ(records[0].waitCount, 1);
    EXPECT_EQ(records[0].selectedPanel, WidgetID());
}

}  // namespace
