#include "comm/ScpChannel.h"

namespace {
ScpChannel::Factory &factory()
{
    static ScpChannel::Factory f;
    return f;
}
} // namespace

void ScpChannel::SetFactory(Factory f)
{
    factory() = std::move(f);
}

const ScpChannel::Factory &ScpChannel::GetFactory()
{
    return factory();
}
