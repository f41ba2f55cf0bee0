#include "ZarnKit/Cloud/ZarnAIBillingBalance.hpp"

#include <memory>
#include <mutex>

#include "Platform/Executor/ZarnMainExecutor.hpp"

namespace {

std::mutex receiverMutex;
std::shared_ptr<const ZarnAIBillingBalance::Receiver> installedReceiver;  // guarded by receiverMutex

} // namespace

void ZarnAIBillingBalance::setAccountStoreReceiver(Receiver receiver) {
    std::lock_guard lock(receiverMutex);
    installedReceiver = receiver ? std::make_shared<const Receiver>(std::move(receiver)) : nullptr;
}

void ZarnAIBillingBalance::deliverToAccountStore(const ZarnAIBillingBalance& balance) {
    if (balance.isEmpty()) return;
    ZarnMainExecutor::shared()->post([balance] {
        std::shared_ptr<const Receiver> receiver;
        {
            std::lock_guard lock(receiverMutex);
            receiver = installedReceiver;
        }
        if (receiver) (*receiver)(balance);
    });
}
