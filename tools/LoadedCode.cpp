/*
 * Finds a shared object loaded into this process and reports where its code lies. findLoadedObject
 * walks the loaded objects with dl_iterate_phdr, canonicalises each path, keeps the first one its
 * test accepts and records that object's load base and executable loadable segments.
 * findLoadedFunctions then reads the same object's file from disk, scans its 64-bit ELF section
 * headers for symbol tables and turns each accepted function symbol into an address range by
 * adding the load base. nameOfFunctionAt maps an address back to one of those ranges and demangles
 * its name. Every read of the file's bytes goes through at, which yields null instead of reading
 * past the end.
 */
#include "LoadedCode.h"

#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

namespace
{
// The result of findLoadedObject. When no object matches, file stays juce::File(), base stays 0
// and code stays empty, and callers test for this.
struct LoadedObject
{
    juce::File file;
    // The load bias that dl_iterate_phdr reports: the amount added to addresses written in the
    // file, for segments and symbols, to get addresses in this process.
    std::uintptr_t base = 0;
    std::vector<CodeRange> code;
};

// The first loaded object whose canonical path the given test accepts.
LoadedObject findLoadedObject (std::function<bool (const juce::File&)> isWanted)
{
    // The test and the result travel together through the void pointer, so the callback can stay a
    // captureless lambda that converts to the plain function pointer dl_iterate_phdr takes.
    struct Search
    {
        std::function<bool (const juce::File&)> isWanted;
        LoadedObject found;
    } search { std::move (isWanted), {} };

    // A nonzero return stops the walk, so only the first accepted object is kept; returning 0
    // moves on to the next one.
    dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* data)
    {
        auto& s = *static_cast<Search*> (data);
        std::error_code error;
        // The error_code overload does not throw. A name that does not resolve to an existing file
        // sets error, and that entry is skipped.
        const auto path = std::filesystem::canonical (info->dlpi_name, error);
        const auto file = juce::File (juce::String (path.string()));

        if (error || path.empty() || ! s.isWanted (file))
            return 0;

        s.found = { file, (std::uintptr_t) info->dlpi_addr, {} };

        // Only PT_LOAD segments with PF_X become ranges, each starting at base + p_vaddr and
        // running for p_memsz bytes. With base 0x7f0000000000, p_vaddr 0x1000 and p_memsz 0x2000
        // the range is [0x7f0000001000, 0x7f0000003000).
        for (int index = 0; index < info->dlpi_phnum; ++index)
        {
            const auto& segment = info->dlpi_phdr[index];

            if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0)
                s.found.code.push_back ({ s.found.base + segment.p_vaddr, s.found.base + segment.p_vaddr + segment.p_memsz, {} });
        }

        return 1;
    }, &search);

    return search.found;
}

LoadedObject findLoadedObject (const juce::File& folder)
{
    // isAChildOf matches a file anywhere below the folder, not only directly in it.
    return findLoadedObject ([&folder] (const juce::File& file) { return file.isAChildOf (folder); });
}

template <typename Type>
const Type* at (const juce::MemoryBlock& data, std::uint64_t offset, std::uint64_t count = 1)
{
    // The whole run of count elements must fit. With a 100-byte block, offset 64 and one 64-byte
    // Elf64_Shdr, 64 + 64 = 128 exceeds 100, so the result is null.
    return offset + count * sizeof (Type) <= data.getSize()
               ? reinterpret_cast<const Type*> (static_cast<const char*> (data.getData()) + offset)
               : nullptr;
}
} // namespace

std::vector<CodeRange> findLoadedFunctions (const juce::File& folder, bool (*isWanted) (const juce::String& mangledName))
{
    // Symbols are read from the file because the static symbol table and the section headers are
    // usually not part of any loaded segment. Only the load base comes from the running process.
    const auto object = findLoadedObject (folder);
    juce::MemoryBlock data;

    if (object.file == juce::File() || ! object.file.loadFileAsData (data))
        return {};

    const auto* header = at<Elf64_Ehdr> (data, 0);

    // Anything that is not a 64-bit ELF file yields no functions rather than being read with the
    // wrong layout.
    if (header == nullptr || std::memcmp (header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64)
        return {};

    // If the section header table does not fit in the file, sections is null and the loop ends at
    // once.
    const auto* sections = at<Elf64_Shdr> (data, header->e_shoff, header->e_shnum);
    std::vector<CodeRange> ranges;

    for (int index = 0; sections != nullptr && index < header->e_shnum; ++index)
    {
        const auto& symbolTable = sections[index];

        // Only SHT_SYMTAB is read, not the dynamic symbol table, so an object without its static
        // table yields an empty list. sh_link must name an existing section, which holds the
        // table's names.
        if (symbolTable.sh_type != SHT_SYMTAB || symbolTable.sh_link >= header->e_shnum)
            continue;

        const auto& names = sections[symbolTable.sh_link];
        const auto count = symbolTable.sh_size / sizeof (Elf64_Sym);
        const auto* symbols = at<Elf64_Sym> (data, symbolTable.sh_offset, count);
        const auto* text = at<char> (data, names.sh_offset, names.sh_size);

        // A symbol table or name section that does not fit in the file is skipped as a whole.
        for (std::uint64_t s = 0; symbols != nullptr && text != nullptr && s < count; ++s)
        {
            const auto& symbol = symbols[s];

            if (ELF64_ST_TYPE (symbol.st_info) != STT_FUNC || symbol.st_name >= names.sh_size)
                continue;

            // strnlen stops at the section's end, so a final name lacking its terminating zero is
            // cut there rather than read beyond it.
            const auto name = juce::String::fromUTF8 (text + symbol.st_name,
                                                      (int) strnlen (text + symbol.st_name, names.sh_size - symbol.st_name));

            if (isWanted (name))
                ranges.push_back ({ object.base + symbol.st_value, object.base + symbol.st_value + symbol.st_size, name });
        }
    }

    return ranges;
}

std::vector<CodeRange> findLoadedCode (const juce::File& folder)
{
    return findLoadedObject (folder).code;
}

std::vector<CodeRange> findDynamicLoaderCode()
{
    // The prefix is tested on the canonical file name, so if the loader is reached through a link,
    // the target's name is what counts.
    return findLoadedObject ([] (const juce::File& file) { return file.getFileName().startsWith ("ld-linux"); }).code;
}

juce::String nameOfFunctionAt (const std::vector<CodeRange>& functions, const void* address)
{
    // This is a linear search; where ranges overlap, the first one in the vector wins.
    const auto function = std::find_if (functions.begin(), functions.end(),
                                        [address] (const CodeRange& range) { return range.contains (address); });

    if (function == functions.end())
        return juce::String::toHexString ((juce::pointer_sized_int) address);

    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, which the unique_ptr releases with free. status is
    // 0 only on success, so a name that does not demangle is returned as stored.
    std::unique_ptr<char, decltype (&std::free)> readable (
        abi::__cxa_demangle (function->name.toRawUTF8(), nullptr, nullptr, &status), &std::free);
    return status == 0 ? juce::String (readable.get()) : function->name;
}
