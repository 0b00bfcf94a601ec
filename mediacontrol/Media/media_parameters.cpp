/* Parameters: member-set flags and source text of a parameter record. */
#include "media_parameters.h"

Parameters::Parameters() = default;

Parameters::Parameters(int count) : flags_(static_cast<size_t>(count > 0 ? count : 0), false) {}

Parameters::Parameters(std::string text) : text_(std::move(text)) {}

Parameters::Parameters(std::string text, int position)
{
    if (position >= 0 && static_cast<size_t>(position) <= text.size()) {
        text_ = text.substr(static_cast<size_t>(position));
    }
}

Parameters::~Parameters() = default;

std::vector<bool> Parameters::Compare(Parameters&) { return flags_; }
void Parameters::CopyTo(Parameters&) const {}
std::string Parameters::ToJson() { return std::string(); }
void Parameters::ToJson(MediaJson&) const {}
int Parameters::InitMembers(const std::string&) { return 0; }

void Parameters::Set(int n)
{
    if (n >= 0 && static_cast<size_t>(n) < flags_.size()) {
        flags_[static_cast<size_t>(n)] = true;
    }
}

void Parameters::Clear(int n)
{
    if (n >= 0 && static_cast<size_t>(n) < flags_.size()) {
        flags_[static_cast<size_t>(n)] = false;
    }
}

bool Parameters::IsSet(int n) const
{
    return n >= 0 && static_cast<size_t>(n) < flags_.size() && flags_[static_cast<size_t>(n)];
}

void Parameters::Clear() { flags_.clear(); }

void Parameters::Resize(int count)
{
    if (count > 0 && static_cast<size_t>(count) > flags_.size()) {
        flags_.resize(static_cast<size_t>(count), false);
    }
}

std::string Parameters::GetOctValue() const { return text_; }
