// The option registry and boolean options.
#include "vornSys/Option.h"

#include <cstring>

#include "vornSys/Allocator.h"
#include "vornSys/AsciiCase.h"

namespace vorn {

namespace {

const char* BoolText(bool value) {
    return value ? "true" : "false";
}

// Nodes are taken and given back through this one function, so both sides use the same size and
// the same fixed allocator.
Allocator* NodeAllocator() {
    return GetFixedAllocator(sizeof(OptionRegistry::Node));
}

}  // namespace

// --- registry ---

OptionRegistry::OptionRegistry()
    : channel("Options", GetRootTraceChannel(), kTraceLevelNone),
      head(nullptr),
      onChange(nullptr),
      onRegister(nullptr),
      onRemove(nullptr),
      anyRemoved(false) {}

OptionRegistry::~OptionRegistry() {}

OptionRegistry* GetOptionRegistry() {
    // Built by the first option's constructor, so it outlives every option.
    static OptionRegistry registry;
    return &registry;
}

// The newest option is at the head, so of two with the same name the one registered last is found.
// The match is case-sensitive and looks at the main name only, not the alias slots.
OptionBase* FindOption(const char* name) {
    if (name == nullptr) return nullptr;
    for (OptionRegistry::Node* n = GetOptionRegistry()->head; n != nullptr; n = n->next) {
        if (n->option->GetName() != nullptr && std::strcmp(n->option->GetName(), name) == 0)
            return n->option;
    }
    return nullptr;
}

// --- OptionBase ---

OptionBase::OptionBase(const char* name, uint32_t registrationFlags)
    : names_{name, nullptr, nullptr},
      helpText_(nullptr),
      flags_(0),
      registrationFlags_(registrationFlags) {
    OptionRegistry* registry = GetOptionRegistry();
    void* mem = NodeAllocator()->Alloc(sizeof(OptionRegistry::Node), GetOptionsTag());
    if (mem == nullptr) return;  // still usable, just not listed
    OptionRegistry::Node* node = static_cast<OptionRegistry::Node*>(mem);
    node->option = this;
    node->next = registry->head;
    registry->head = node;
    // The derived part of the option is not built yet, so the callback may read the name but must
    // not call the pure virtual methods such as GetTypeName.
    if (registry->onRegister != nullptr) registry->onRegister(this);
}

OptionBase::~OptionBase() {
    OptionRegistry* registry = GetOptionRegistry();
    // Walks the links rather than the nodes, so the head is unlinked in the same way as a later
    // node. An option that never got a node is simply not found.
    for (OptionRegistry::Node** link = &registry->head; *link != nullptr; link = &(*link)->next) {
        if ((*link)->option != this) continue;
        OptionRegistry::Node* node = *link;
        *link = node->next;
        NodeAllocator()->Free(node);
        registry->anyRemoved = true;
        // The link already holds the following node or null, so another loop step would skip a
        // node or follow null.
        break;
    }
}

int OptionBase::OptionSlot8() {
    return 0;
}
bool OptionBase::OptionSlot9(uintptr_t) {
    return false;
}

// --- Option<bool> ---

Option<bool>::Option(const char* name, const bool* defaultValue, uint32_t registrationFlags)
    : OptionBase(name, registrationFlags),
      default_(defaultValue != nullptr && *defaultValue ? 1 : 0),
      current_(default_),
      stored_(default_),
      preset_(0),
      validator_(nullptr),
      onChange_(nullptr),
      valueNameCount_(0),
      valueNames_(nullptr),
      valueNamesEnabled_(false) {}

Option<bool>::~Option() {
    OptionRegistry* registry = GetOptionRegistry();
    // Called here and not in the base destructor because the option is still whole and still
    // listed, so the callback can use its virtual methods.
    if (registry->onRemove != nullptr) registry->onRemove(this);
    GetDefaultAllocator()->Free(valueNames_);
}

const char* Option<bool>::GetTypeName() const {
    return "bool";
}
int Option<bool>::OptionSlot2() const {
    return 1;
}

// Works out a value, lets the validator judge it, stores it by source kind, then tells the
// option's own callback and after it the registry's. The callbacks run even if the value is the
// same as before.
void Option<bool>::ParseValue(const char* text, const char* optionName, int kind) {
    if ((flags_ & kOptionReadOnly) != 0) return;
    if (kind != kOptionSourceCurrent && kind != kOptionSourceStored && kind != kOptionSourceBoth)
        return;
    // The name serves only the trace messages.
    if (optionName == nullptr) optionName = GetName();
    uint32_t channel = GetOptionRegistry()->channel.GetSlot();

    bool value;
    if (text == nullptr || text[0] == '\0') {
        value = (flags_ & kOptionPresetForBareSwitch) != 0 ? preset_ != 0 : true;
        Trace(channel, "Read bool %s -> %s", optionName, BoolText(value));
    } else if (EqualsAsciiNoCase(text, "true") || std::strcmp(text, "1") == 0) {
        value = true;
        Trace(channel, "Read bool %s -> %s", optionName, BoolText(value));
    } else if (EqualsAsciiNoCase(text, "false") || std::strcmp(text, "0") == 0) {
        value = false;
        Trace(channel, "Read bool %s -> %s", optionName, BoolText(value));
    } else {
        // Unknown text such as "yes" is not ignored: the default goes on through the validator and
        // replaces the value set earlier.
        value = default_ != 0;
        Trace(channel, "Invalid bool format (%s) for '%s'. Using %s", text, optionName,
              BoolText(value));
    }

    // A refusal leaves values and flags untouched, and no callback runs.
    if (validator_ != nullptr && !validator_(this, value)) return;
    uint8_t v = value ? 1 : 0;
    if (kind == kOptionSourceCurrent) {
        current_ = v;
        // Shields the current value from later stored settings. Kind 1 with "1" and kind 2 with
        // "0" give current 1 and stored 0, whichever comes first.
        flags_ |= kOptionSetByKind1;
    } else if (kind == kOptionSourceStored) {
        stored_ = v;
        if ((flags_ & kOptionSetByKind1) == 0) current_ = v;
    } else {
        stored_ = v;
        current_ = v;
    }
    if (onChange_ != nullptr) onChange_(this);
    NotifyChanged();
}

void OptionBase::NotifyChanged() {
    OptionRegistry* registry = GetOptionRegistry();
    if (registry->onChange != nullptr) registry->onChange(this);
}

void Option<bool>::GetStoredText(DebugString* out) const {
    if (out != nullptr) *out = BoolText(stored_ != 0);
}

void Option<bool>::GetDefaultText(DebugString* out) const {
    if (out != nullptr) *out = BoolText(default_ != 0);
}

void Option<bool>::GetValueText(DebugString* out) const {
    if (out != nullptr) *out = BoolText(current_ != 0);
}

// Falls back to "true" or "false" when the names are off or none fits. With only {0, "Off"} in the
// table, a current value of 1 shows as "true". The first named entry for the value wins.
void Option<bool>::GetDisplayText(DebugString* out) const {
    if (out == nullptr) return;
    if (valueNames_ != nullptr && valueNamesEnabled_) {
        for (uint32_t i = 0; i < valueNameCount_; ++i) {
            if (valueNames_[i].value == current_ && valueNames_[i].name != nullptr) {
                *out = valueNames_[i].name;
                return;
            }
        }
    }
    GetValueText(out);
}

// Looks at the stored value, so a kind 1 setting alone does not count as a change.
bool Option<bool>::IsChanged() const {
    return stored_ != default_;
}

// Returns true only if the current value really changed; a value equal to it returns early,
// without callbacks.
bool Option<bool>::SetDirect(bool value) {
    if ((current_ != 0) == value) return false;
    if (validator_ != nullptr && !validator_(this, value)) return false;
    // Drops the shield, so a later kind 2 setting reaches the current value again.
    flags_ &= ~kOptionSetByKind1;
    current_ = stored_ = value ? 1 : 0;
    if (onChange_ != nullptr) onChange_(this);
    NotifyChanged();
    return true;
}

// Without a validator a bool only steps towards its "far" end: StepUp never
// turns true off, StepDown never turns false on.
bool Option<bool>::StepUp() {
    if (current_ == 0) return SetDirect(true);
    // With a validator the step wraps round to false, if the validator agrees.
    return validator_ != nullptr ? SetDirect(false) : false;
}

bool Option<bool>::StepDown() {
    if (current_ != 0) return SetDirect(false);
    return validator_ != nullptr ? SetDirect(true) : false;
}

void Option<bool>::SetPresetValue(bool value) {
    preset_ = value ? 1 : 0;
    // A flag of its own is needed because false is a valid preset: preset_ being 0 cannot tell
    // "preset to false" from "no preset".
    flags_ |= kOptionPresetForBareSwitch;
}

bool Option<bool>::SetValueNames(const OptionValueName* names, uint32_t count, bool enabled) {
    // The old table goes first, so a failure below leaves the option with no names instead of the
    // former ones. Null or a zero count is the way to clear them and succeeds.
    GetDefaultAllocator()->Free(valueNames_);
    valueNames_ = nullptr;
    valueNameCount_ = 0;
    valueNamesEnabled_ = false;
    if (names == nullptr || count == 0) return true;
    // Keeps the byte count below from overflowing. With 16-byte entries the limit is 134217727.
    if (count > 0x7FFFFFFF / sizeof(OptionValueName)) return false;
    void* mem = GetDefaultAllocator()->Alloc(sizeof(OptionValueName) * count, GetOptionsTag());
    if (mem == nullptr) return false;
    valueNames_ = static_cast<OptionValueName*>(mem);
    std::memcpy(valueNames_, names, sizeof(OptionValueName) * count);
    valueNameCount_ = count;
    valueNamesEnabled_ = enabled;
    return true;
}

}  // namespace vorn
