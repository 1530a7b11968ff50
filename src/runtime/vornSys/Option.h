// Named options registered at static initialisation, one registry per
// process. Values are parsed from text by source kind.
#pragma once

#include <cstdint>

#include "vornSys/DebugString.h"
#include "vornSys/Trace.h"

namespace vorn {

class OptionBase;

enum : uint32_t {
    kOptionReadOnly = 0x00000008u,
    kOptionPresetForBareSwitch = 0x20000000u,  // a value-less setting takes the preset value
    kOptionSetByKind1 = 0x40000000u,
    kOptionReservedBit = 0x80000000u,
    kOptionGroupMask = 0x1FFFFFFFu,
};

// Source kinds for ParseValue.
enum : int {
    kOptionSourceCurrent = 1,  // sets the current value only
    kOptionSourceStored = 2,   // sets the stored value, and the current one unless kind 1 set it
    kOptionSourceBoth = 4,
};

using OptionCallback = void (*)(OptionBase* option);

// The registry: the "Options" channel, the list of options and callbacks.
struct OptionRegistry {
    struct Node {
        Node* next;
        OptionBase* option;
    };

    OptionRegistry();
    ~OptionRegistry();
    OptionRegistry(const OptionRegistry&) = delete;
    OptionRegistry& operator=(const OptionRegistry&) = delete;

    TraceChannel channel;
    Node* head;
    OptionCallback onChange;
    OptionCallback onRegister;
    OptionCallback onRemove;
    bool anyRemoved;
};

OptionRegistry* GetOptionRegistry();
OptionBase* FindOption(const char* name);

class OptionBase {
public:
    OptionBase(const char* name, uint32_t registrationFlags);
    virtual ~OptionBase();  // slot 0: unregisters
    OptionBase(const OptionBase&) = delete;
    OptionBase& operator=(const OptionBase&) = delete;

    virtual const char* GetTypeName() const = 0;                                      // slot 1
    virtual int OptionSlot2() const = 0;                                              // slot 2
    virtual void ParseValue(const char* text, const char* optionName, int kind) = 0;  // slot 3
    virtual void GetStoredText(DebugString* out) const = 0;                           // slot 4
    virtual void GetDefaultText(DebugString* out) const = 0;                          // slot 5
    virtual void GetValueText(DebugString* out) const = 0;                            // slot 6
    virtual void GetDisplayText(DebugString* out) const = 0;                          // slot 7
    virtual int OptionSlot8();                                                        // slot 8
    virtual bool OptionSlot9(uintptr_t);                                              // slot 9
    virtual bool IsChanged() const = 0;                                               // slot 10
    virtual bool StepUp() = 0;                                                        // slot 11
    virtual bool StepDown() = 0;                                                      // slot 12

    const char* GetName() const { return names_[0]; }
    const char* GetHelpText() const { return helpText_; }
    void SetHelpText(const char* text) { helpText_ = text; }
    uint32_t GetFlags() const { return flags_; }
    uint32_t GetGroup() const { return flags_ & kOptionGroupMask; }
    void SetGroup(uint32_t group) {
        flags_ = (flags_ & ~kOptionGroupMask) | (group & kOptionGroupMask);
    }
    void SetReadOnly(bool on) { SetFlag(kOptionReadOnly, on); }
    uint32_t GetRegistrationFlags() const { return registrationFlags_; }

protected:
    void SetFlag(uint32_t bit, bool on) { flags_ = on ? (flags_ | bit) : (flags_ & ~bit); }
    void NotifyChanged();

    const char* names_[3];  // name and two alias slots
    const char* helpText_;
    uint32_t flags_;
    uint32_t registrationFlags_;
};

struct OptionValueName {
    uint8_t value;
    const char* name;
};

template <typename T>
class Option;

template <>
class Option<bool> : public OptionBase {
public:
    using Validator = bool (*)(Option<bool>* option, bool newValue);

    Option(const char* name, const bool* defaultValue, uint32_t registrationFlags);
    ~Option() override;

    const char* GetTypeName() const override;
    int OptionSlot2() const override;
    void ParseValue(const char* text, const char* optionName, int kind) override;
    void GetStoredText(DebugString* out) const override;
    void GetDefaultText(DebugString* out) const override;
    void GetValueText(DebugString* out) const override;
    void GetDisplayText(DebugString* out) const override;
    bool IsChanged() const override;
    bool StepUp() override;
    bool StepDown() override;

    bool Get() const { return current_ != 0; }
    operator bool() const { return Get(); }  // NOLINT: reads like the value it holds
    bool GetStored() const { return stored_ != 0; }
    bool GetDefault() const { return default_ != 0; }

    void SetPresetValue(bool value);  // used by a bare switch instead of true
    void SetValidator(Validator validator) { validator_ = validator; }
    void SetChangeCallback(OptionCallback callback) { onChange_ = callback; }
    // Copies the table; names are not copied and must outlive the option.
    bool SetValueNames(const OptionValueName* names, uint32_t count, bool enabled);

private:
    bool SetDirect(bool value);

    uint8_t default_;
    uint8_t current_;
    uint8_t stored_;
    uint8_t preset_;
    Validator validator_;
    OptionCallback onChange_;
    uint32_t valueNameCount_;
    OptionValueName* valueNames_;
    bool valueNamesEnabled_;
};

// "vornSys/Simple Memory Log": allocator reports write only the pointer and
// the allocator.
Option<bool>& GetSimpleMemoryLogOption();

}  // namespace vorn
