// The host's own station-name display routines, at the addresses where the
// host keeps them in each edition and build (image base 0x400000), one per
// row of sim/host/StationNameSites.inc. Each one
// notes that the host's own display ran and returns. A plugin redirects one of
// them by overwriting its first bytes with a jump.
#if defined(_WIN32)
        .section .hostcode,"xr"
#define ROUTINE_TYPE(name)
#define ROUTINE_SIZE(name)
#else
        .section .hostcode,"ax",@progbits
#define ROUTINE_TYPE(name) .type name, @function
#define ROUTINE_SIZE(name) .size name, . - name
#endif
        .set section_base, 0x500000

        .macro host_routine name, address
        .org \address - section_base, 0xcc
        .globl \name
        ROUTINE_TYPE(\name)
\name:
        movl $1, host_own_display_ran(%rip)
        ret
        ROUTINE_SIZE(\name)
        .endm

#define STATION_NAME_SITE(edition, build, site) host_routine host_station_name_##edition##_##build, site
#include "sim/host/StationNameSites.inc"
#undef STATION_NAME_SITE

#if !defined(_WIN32)
        .section .note.GNU-stack,"",@progbits
#endif
