# cmake -DFILE=... -P PlainFile.cmake: a data file the tools made executable
# (objcopy keeps the ELF's mode) becomes a plain readable file again.
file(CHMOD "${FILE}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
