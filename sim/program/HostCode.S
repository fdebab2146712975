// The host's own station-name display routines, at the addresses where the
// host keeps them in each edition and build (image base 0x400000). Each one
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

        host_routine host_station_name_sa, 0x507030
        host_routine host_station_name_iii_100, 0x57E6D0
        host_routine host_station_name_iii_120, 0x57E920
        host_routine host_station_name_iii_110, 0x57EA20
        host_routine host_station_name_vc, 0x5F9EE0
        .org 0x5F9F00 - section_base, 0xcc

#if !defined(_WIN32)
        .section .note.GNU-stack,"",@progbits
#endif
