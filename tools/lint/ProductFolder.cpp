/*
 * Collects one archive's items from its folder under the product; a missing folder succeeds with
 * no items, and only SCRIPT takes an order from order.txt.
 */
#include "ProductFolder.h"

namespace fs = std::filesystem;

bool CollectProductArchive(const fs::path& product, const ProductArchive& archive,
                           std::vector<PackItem>& items, std::string& error) {
    items.clear();
    fs::path folder = product / archive.type;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return true;
    fs::path order = folder / "order.txt";
    bool ordered = std::string(archive.type) == "SCRIPT" && fs::exists(order, ec);
    return CollectPackItems({folder}, ordered ? &order : nullptr, items, error);
}
