#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Runs wordcrypt_bench and prints, per operation, a table of our time, each
peer's time (OpenSSL, GMP) and the ratio ours/peer, then the memory figures
and a description of the machine.

    python3 scripts/bench-report.py                 # run the built benchmark
    python3 scripts/bench-report.py --build         # configure and build it first
    python3 scripts/bench-report.py --smoke         # every benchmark once (CI)
    python3 scripts/bench-report.py --from-json run.json   # re-print a saved run
    python3 scripts/bench-report.py --no-portable   # leave out the AES passes without AES-NI
    python3 scripts/bench-report.py --json ratios.json     # also the ratios as JSON
    WORDCRYPT_BIGNUM_KERNELS=portable python3 scripts/bench-report.py   # portable kernels
    WORDCRYPT_BIGNUM_KERNELS=bmi2-adx python3 scripts/bench-report.py   # ADX without IFMA

The benchmark is built with the "bench" preset: Release, -O2, no -march.
After the main run, the AES benchmarks run a second time with the portable
paths on both sides: ours forced to the bit-sliced implementation
(WORDCRYPT_AES_IMPL=ct64, with the portable GHASH for GCM) and OpenSSL with
AES-NI and PCLMULQDQ masked out (OPENSSL_ia32cap);
the report shows that pair in tables of its own (and likewise for the
SHA-2 benchmarks: ours on the portable paths, OpenSSL without its SHA, AVX,
SSSE3 and BMI code). Where the processor has
AVX-512 or AVX2, a third pass forces ours to the widest bit-sliced path it
has (the same code on wider vectors, paired with the SSSE3 code for CBC
encryption and short runs: what a processor without AES instructions but
with those vectors runs), against the same OpenSSL, and where it has SSSE3
a fourth pass forces ours to "ssse3" (the SSSE3 code: what a processor
with SSSE3 but neither AES instructions nor AVX2 runs).
Benchmark names are <operation>/<implementation>/<case>; "ours" is paired
with every other implementation of the same operation and case, and for the
C++ interface (operation "Layer") "cxx" with "module", the calls it wraps.
The CPU paths that the benchmark ran (AES implementation, big-number kernels)
are read from its context.
Standard library only.
"""

import argparse
import json
import os
import platform
import re
import subprocess
import sys
import tempfile

DEFAULT_BINARY = "build/bench/bench/wordcrypt_bench"


PEERS = ["openssl", "gmp"]

# The portable AES pass: our bit-sliced path against OpenSSL without AES-NI
# (the mask clears the AESNI and PCLMULQDQ bits of OpenSSL's capability vector).
PORTABLE_ENV = {"WORDCRYPT_AES_IMPL": "ct64", "WORDCRYPT_GHASH_IMPL": "portable",
                "OPENSSL_ia32cap": "~0x200000200000000"}
PORTABLE_OP = "AESportable"

# The wide bit-sliced AES pass: the first of these paths whose /proc/cpuinfo
# flags the processor has (none: no such pass), against OpenSSL without AES-NI.
SLICED_PATHS = [("ct64-avx512", {"avx512f", "avx512vl", "avx512bw"}), ("ct64-avx2", {"avx2"})]
SLICED_OP = "AESsliced"

# The SSSE3 AES pass, where /proc/cpuinfo lists the flag, against OpenSSL
# without AES-NI (which then runs its own SSSE3 code).
SSSE3_ENV = dict(PORTABLE_ENV, WORDCRYPT_AES_IMPL="ssse3")
SSSE3_OP = "AESssse3"

# The AES passes: the paths chosen on this processor, the portable ones, the
# widest bit-sliced one and the SSSE3 one.
AES_OPS = [("AES", ""),
           (PORTABLE_OP, ", portable paths: ours bit-sliced, OpenSSL without AES-NI"),
           (SLICED_OP, ", without AES instructions: ours bit-sliced on wide vectors with "
                       "the SSSE3 code, OpenSSL without AES-NI"),
           (SSSE3_OP, ", without AES instructions or AVX2: ours ct64 with the SSSE3 code, "
                      "OpenSSL without AES-NI")]

AES_MODES = [("ecb_enc", "AES-ECB encryption"), ("ecb_dec", "AES-ECB decryption"),
             ("cbc_enc", "AES-CBC encryption"), ("cbc_dec", "AES-CBC decryption")]

# The hash pass: our portable SHA-2 paths against OpenSSL without its SHA
# extension, AVX2, AVX, SSSE3 and BMI code (OPENSSL_ia32cap).
HASH_OPS = ["SHA256", "SHA512", "HMAC-SHA256"]
HASH_PORTABLE_ENV = {"WORDCRYPT_HASH_IMPL": "portable",
                     "OPENSSL_ia32cap": "~0x1000020000000000:~0x20000128"}

# The modes with a key expanded (set) once on both sides: one message per
# operation, ours from an AESkey, OpenSSL's context re-initialised with the IV.
KEYED_MODES = [("gcm_seal", "AES-GCM seal (16-byte tag, no additional data)"),
               ("gcm_open", "AES-GCM open (tag checked)"),
               ("ctr", "AES-CTR"),
               ("ecb_enc_keyed", "AES-ECB encryption, PKCS #7"),
               ("ecb_dec_keyed", "AES-ECB decryption, PKCS #7"),
               ("cbc_enc_keyed", "AES-CBC encryption, PKCS #7"),
               ("cbc_dec_keyed", "AES-CBC decryption, PKCS #7"),
               ("ecb_enc_whole", "AES-ECB encryption, PKCS #7, one call (AesEcb)"),
               ("ecb_dec_whole", "AES-ECB decryption, PKCS #7, one call (AesEcb)"),
               ("cbc_enc_whole", "AES-CBC encryption, PKCS #7, one call (AesCbc)"),
               ("cbc_dec_whole", "AES-CBC decryption, PKCS #7, one call (AesCbc)")]

# Operation, title, meaning of the case column.
OPERATIONS = [
    ("Prod", "Prod: n-bit x n-bit product", "n (bits)"),
    ("Divide", "Divide: 2n-bit by n-bit, quotient and remainder", "n (bits)"),
    ("ModularPower", "ModularPower: n-bit base, exponent and odd modulus", "n (bits)"),
    ("ModularPowerEven", "ModularPower: n-bit base, exponent and even modulus", "n (bits)"),
    ("ToDecimal", "ToDecimal: decimal text of a number", "bits"),
    ("FromDecimal", "FromDecimal: number from decimal text", "bits"),
    ("RandomPrime", "RandomPrime: random probable prime (OpenSSL: BN_generate_prime_ex2)",
     "words"),
    ("RSA_Generate", "RSA_Generate: key generation, e = 65537 (ours: mean over the seeds)",
     "key words"),
    ("RSA_Encrypt", "RSA_Encrypt: raw public operation (OpenSSL: RSA_NO_PADDING)", "key words"),
    ("RSA_Decrypt", "RSA_Decrypt: raw private operation, CRT (OpenSSL: RSA_NO_PADDING)",
     "key words"),
    ("SHA256", "SHA-256 of one message (OpenSSL: EVP_Digest*)", "bytes"),
    ("SHA512", "SHA-512 of one message (OpenSSL: EVP_Digest*)", "bytes"),
    ("HMAC-SHA256", "HMAC-SHA-256, 32-byte key set up per message (OpenSSL: EVP_MAC)", "bytes"),
    ("SHA256portable", "SHA-256, portable paths: ours portable, OpenSSL without SHA/AVX/SSSE3",
     "bytes"),
    ("SHA512portable", "SHA-512, portable paths: ours portable, OpenSSL without AVX2/AVX/BMI",
     "bytes"),
    ("HMAC-SHA256portable", "HMAC-SHA-256, portable paths", "bytes"),
    ("Number", "Number: the C++ integer interface against gmpxx's mpz_class", "operation_bits"),
    ("HugeProd", "Prod of huge numbers: n-digit x n-digit product", "n"),
    ("HugeSquare", "Prod of huge numbers: square of an n-digit number", "n"),
    ("HugeDivide", "Divide of huge numbers: 2n-digit by n-digit", "n"),
    ("HugeToDecimal", "ToDecimal of an n-digit number", "n"),
    ("HugeFromDecimal", "FromDecimal of an n-digit text", "n"),
    ("HugeModularPower", "ModularPower: n-bit base, exponent and odd modulus, large moduli",
     "n (bits)"),
]

# Printed under an operation's table.
NOTES = {
    "Number": "is_probable_prime runs Baillie-PSW and 25 Miller-Rabin rounds; GMP 6.2's "
              "mpz_probab_prime_p(n, reps) runs Baillie-PSW and reps - 24 rounds, so reps49 "
              "is the same work.",
    "RandomPrime": "OpenSSL's search sieves its candidates and runs more primality rounds "
                   "(Miller-Rabin to many random bases) than ours (one strong test to the base 2).",
    "RSA_Generate": "OpenSSL runs more primality rounds per prime (Miller-Rabin to many random "
                    "bases) than ours (one strong test to the base 2), and forces the top bits "
                    "of its primes.",
}

SUFFIX = re.compile(r"/(iterations|min_time|repeats|threads):[^/]*|/(real_time|manual_time)")

UNIT_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("binary", nargs="?", default=DEFAULT_BINARY,
                        help="benchmark binary (default: %(default)s)")
    parser.add_argument("--build", action="store_true",
                        help="configure and build with the 'bench' preset first")
    parser.add_argument("--smoke", action="store_true",
                        help="run every benchmark once, leaving out our slowest cases")
    parser.add_argument("--filter", help="--benchmark_filter regular expression")
    parser.add_argument("--save-json", metavar="FILE", help="keep the raw JSON results")
    parser.add_argument("--from-json", metavar="FILE",
                        help="print the report of a saved run instead of running")
    parser.add_argument("--no-portable", action="store_true",
                        help="leave out the AES passes without AES-NI (portable, wide "
                             "bit-sliced and SSSE3 paths)")
    parser.add_argument("--json", metavar="FILE",
                        help="also write every operation's ratio to each of its peers, with "
                             "the machine and the CPU paths chosen, as JSON")
    return parser.parse_args()


def build(root):
    jobs = str(min(4, os.cpu_count() or 1))
    # Build output goes to stderr, so that stdout holds only the report.
    subprocess.run(["cmake", "--preset", "bench"], cwd=root, check=True, stdout=sys.stderr)
    subprocess.run(["cmake", "--build", "--preset", "bench", "-j", jobs,
                    "--target", "wordcrypt_bench"], cwd=root, check=True, stdout=sys.stderr)


def run_once(binary, args, benchmark_filter, env=None):
    """Runs the benchmark once and returns its JSON; its console table goes
    to stderr as progress."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "bench.json")
        command = [binary, "--benchmark_out=" + out, "--benchmark_out_format=json"]
        if args.smoke:
            command.append("--smoke")
        if benchmark_filter:
            command.append("--benchmark_filter=" + benchmark_filter)
        status = subprocess.run(command, stdout=sys.stderr,
                                env=dict(os.environ, **(env or {}))).returncode
        if status != 0:
            sys.exit("wordcrypt_bench failed with exit status %d" % status)
        with open(out) as f:
            return json.load(f)


def aes_pass(binary, args, data, op, env, context_key):
    """Runs the AES benchmarks again with `env` and adds them to `data` as
    operation `op`, if the run used the path that env forces."""
    rerun = run_once(binary, args, "^AES/" if not args.filter else args.filter, env)
    impl = rerun.get("context", {}).get("wordcrypt_aes_impl")
    if impl != env["WORDCRYPT_AES_IMPL"]:
        print("%s not run: %s forced, %s ran" % (op, env["WORDCRYPT_AES_IMPL"], impl), file=sys.stderr)
        return
    for entry in rerun.get("benchmarks", []):
        if entry["name"].startswith("AES/"):
            entry["name"] = op + entry["name"][len("AES"):]
            data.setdefault("benchmarks", []).append(entry)
    data.setdefault("context", {})[context_key] = impl


def hash_pass(binary, args, data):
    """Runs the hash benchmarks again on the portable paths of both sides and
    adds them to `data` as operations <op>portable."""
    rerun = run_once(binary, args, "^(SHA|HMAC)" if not args.filter else args.filter,
                     HASH_PORTABLE_ENV)
    impl = rerun.get("context", {}).get("wordcrypt_hash_impl")
    if impl != "portable / portable":
        print("portable hash pass not run: %s ran" % impl, file=sys.stderr)
        return
    for entry in rerun.get("benchmarks", []):
        op = entry["name"].split("/")[0]
        if op in HASH_OPS:
            entry["name"] = op + "portable" + entry["name"][len(op):]
            data.setdefault("benchmarks", []).append(entry)


def sliced_path():
    """The widest bit-sliced path that this processor's flags allow, or None."""
    flags = cpu_info()[2]
    return next((name for name, needed in SLICED_PATHS if needed <= flags), None)


def run(binary, args):
    data = run_once(binary, args, args.filter)
    if not args.no_portable:
        aes_pass(binary, args, data, PORTABLE_OP, PORTABLE_ENV, "portable_aes_impl")
        sliced = sliced_path()
        if sliced:
            aes_pass(binary, args, data, SLICED_OP, dict(PORTABLE_ENV, WORDCRYPT_AES_IMPL=sliced),
                     "sliced_aes_impl")
        if "ssse3" in cpu_info()[2]:
            aes_pass(binary, args, data, SSSE3_OP, SSSE3_ENV, "ssse3_aes_impl")
        hash_pass(binary, args, data)
    describe_machine(data.setdefault("context", {}))
    if args.save_json:
        with open(args.save_json, "w") as f:
            json.dump(data, f, indent=2)
    return data


class Result:
    def __init__(self, entry):
        self.iterations = entry.get("iterations", 0)
        scale = UNIT_SECONDS[entry.get("time_unit", "ns")]
        self.cpu = entry.get("cpu_time", 0.0) * scale
        self.real = entry.get("real_time", 0.0) * scale
        self.bytes_per_second = entry.get("bytes_per_second")
        self.items_per_second = entry.get("items_per_second")
        self.counters = {k: v for k, v in entry.items()
                         if k in ("allocs_per_op", "peak_rss_kib", "exit_status", "keywright_ms",
                                  "genrsa_ms", "time_ratio", "keywright_rss_kib",
                                  "genrsa_rss_kib", "ns_per_discard")}
        self.error = entry.get("error_message") if entry.get("error_occurred") else None


def collect(data):
    """{(operation, case): {implementation: Result}}, in the run's order."""
    table = {}
    for entry in data.get("benchmarks", []):
        # A run with --benchmark_repetitions: the median, which follows the
        # repetitions and so replaces them.
        if entry.get("run_type", "iteration") != "iteration" and entry.get("aggregate_name") != "median":
            continue
        parts = SUFFIX.sub("", entry.get("run_name", entry["name"])).split("/")
        if len(parts) < 2:
            continue
        key = (parts[0], "/".join(parts[2:]))
        table.setdefault(key, {})[parts[1]] = Result(entry)
    return table


def fmt_time(seconds):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6)):
        if seconds >= scale:
            return "%.3g %s" % (seconds / scale, unit)
    return "%.3g ns" % (seconds / 1e-9)


def fmt_rate(bytes_per_second):
    if bytes_per_second is None:
        return ""
    return "%.1f MB/s" % (bytes_per_second / 1e6)


def ratio(ours, peer):
    """Our CPU time over the peer's, or None when either is missing or failed."""
    if ours is None or peer is None or ours.error or peer.error or peer.cpu <= 0:
        return None
    return ours.cpu / peer.cpu


def fmt_ratio(ours, peer):
    value = ratio(ours, peer)
    if value is None:
        return ""
    return "%.3g" % value if value < 100 else "%.0f" % value


def cell(result):
    if result is None:
        return ""
    if result.error:
        return "ERROR: " + result.error
    return fmt_time(result.cpu)


def print_table(title, header, rows):
    """A Markdown table with aligned columns."""
    widths = [max(len(str(row[i])) for row in [header] + rows) for i in range(len(header))]
    print("### " + title)
    print()
    line = lambda cells: "| " + " | ".join(str(c).ljust(w) for c, w in zip(cells, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for row in rows:
        print(line(row))
    print()


def case_sort_key(case):
    return [int(p) if p.isdigit() else p for p in re.split(r"(\d+)", case)]


def aes_row(impls, bits, length):
    label = length + " B" if "_by" not in length else \
        length.replace("_by", " B in pieces of ") + " B"
    ours, peer = impls.get("ours"), impls.get("openssl")
    return [bits, label, cell(ours), fmt_rate(ours and ours.bytes_per_second),
            cell(peer), fmt_rate(peer and peer.bytes_per_second), fmt_ratio(ours, peer)]


def report_aes(table, op=AES_OPS[0][0], note=AES_OPS[0][1]):
    header = ["key bits", "message", "ours", "ours rate", "OpenSSL", "OpenSSL rate",
              "ours/OpenSSL"]
    for mode, title in AES_MODES:
        rows = [aes_row(impls, *case.split("/")[1:3]) for (o, case), impls in table.items()
                if o == op and case.startswith(mode + "/")]
        if rows:
            print_table(title + " (PKCS #7 padding; one message: open, process, final)" + note,
                        header, rows)
    rows = mode_rows(table, op, AES_MODES, "_nopad/")
    if rows:
        print_table("AES without padding (one message: open, process, final)" + note,
                    ["mode"] + header, rows)
    rows = mode_rows(table, op, KEYED_MODES, "/")
    if rows:
        print_table("AES with the key set once (one message per operation)" + note,
                    ["mode"] + header, rows)


def mode_rows(table, op, modes, suffix):
    """Rows of operation `op` for the cases <mode><suffix>..., the mode's title first."""
    rows = []
    for mode, title in modes:
        rows += [[title] + aes_row(impls, *case.split("/")[1:3])
                 for (o, case), impls in table.items()
                 if o == op and case.startswith(mode + suffix)]
    return rows


def report_operations(table):
    for op, title, case_label in OPERATIONS:
        cases = sorted((case for (o, case) in table if o == op), key=case_sort_key)
        if not cases:
            continue
        peers = [p for p in PEERS if any(p in table[(op, c)] for c in cases)]
        header = [case_label, "ours", "iterations"]
        for p in peers:
            name = {"openssl": "OpenSSL", "gmp": "GMP"}[p]
            header += [name, "ours/" + name]
        rows = []
        for case in cases:
            impls = table[(op, case)]
            ours = impls.get("ours")
            row = [case, cell(ours), ours.iterations if ours else ""]
            for p in peers:
                row += [cell(impls.get(p)), fmt_ratio(ours, impls.get(p))]
            rows.append(row)
        print_table(title, header, rows)
        if op in NOTES:
            print(NOTES[op])
            print()


def report_threads(data):
    """Throughput of the benchmarks run on several threads, as speed-up over one."""
    runs = {}
    for entry in data.get("benchmarks", []):
        if entry.get("run_type", "iteration") != "iteration" or "threads" not in entry:
            continue
        if "items_per_second" not in entry:
            continue
        name = SUFFIX.sub("", entry["name"])
        if name.startswith("ThreadScaling/"):
            continue  # in the bookkeeping table (report_usage)
        runs.setdefault(name, []).append((entry["threads"], entry["items_per_second"]))
    for name, points in runs.items():
        points.sort()
        base = points[0][1] if points and points[0][0] == 1 else None
        rows = [[threads, "%.0f/s" % rate, "%.2f" % (rate / base) if base else ""]
                for threads, rate in points]
        print_table("%s: independent operations per second on N threads (wall clock)" % name,
                    ["threads", "operations", "speed-up"], rows)


def report_programs(table):
    result = table.get(("Programs", "keywright_genrsa512"), {}).get("paired")
    if result is None:
        return
    if result.error:
        print("### keywright against openssl genrsa 512\n\nERROR: %s\n" % result.error)
        return
    c = result.counters
    rows = [["wall time (median)", "%.2f ms" % c.get("keywright_ms", 0),
             "%.2f ms" % c.get("genrsa_ms", 0), "%.3g" % c.get("time_ratio", 0)],
            ["peak RSS (largest)", "%d KiB" % c.get("keywright_rss_kib", 0),
             "%d KiB" % c.get("genrsa_rss_kib", 0),
             "%.3g" % (c.get("keywright_rss_kib", 0) / max(c.get("genrsa_rss_kib", 1), 1))]]
    print_table("keywright against `openssl genrsa 512`, whole processes, %d paired runs "
                "in alternating order" % result.iterations,
                ["measure", "keywright", "openssl genrsa 512", "keywright/genrsa"], rows)


# The C++ interface may cost at most this much more than the module calls it wraps.
LAYER_GOAL = 1.05


def report_layer(table):
    rows = []
    for (op, case), impls in table.items():
        if op != "Layer":
            continue
        module, cxx = impls.get("module"), impls.get("cxx")
        ratio = fmt_ratio(cxx, module)
        verdict = ""
        if ratio:
            verdict = "yes" if cxx.cpu / module.cpu <= LAYER_GOAL else "NO"
        rows.append([case, cell(module), cell(cxx), ratio, verdict])
    if rows:
        print_table("C++ interface against the module calls it wraps (goal: cxx/module <= %.2f)"
                    % LAYER_GOAL, ["case", "module", "cxx", "cxx/module", "within goal"], rows)


# The cost of a call (call_bench.cpp): operation, title.
CALL_OPS = [("CallSum", "Sum"), ("CallDiff", "Diff"), ("CallProd", "Prod"),
            ("CallDivide", "Divide 2n by n bits, quotient and remainder (the layer: its quotient)"),
            ("CallQuotient", None), ("CallCmp", "Cmp of two numbers equal but for the lowest bit"),
            ("CallAddSub", "`c += b; c -= b;` (Number only)")]


def report_calls(table):
    """Module calls against GMP into an mpz it has, Number against mpz_class
    in `c = a op b;`, per size."""
    for op, title in CALL_OPS:
        if title is None:
            continue
        cases = sorted({case for (o, case) in table if o == op}, key=case_sort_key)
        if not cases:
            continue
        layer = "CallQuotient" if op == "CallDivide" else op
        rows = []
        for case in cases:
            impls = table[(op, case)]
            layer_impls = table.get((layer, case), {})
            ours, gmp = impls.get("ours"), impls.get("gmp")
            cxx, gmpxx = layer_impls.get("cxx"), layer_impls.get("gmpxx")
            rows.append([case, cell(ours), cell(gmp), fmt_ratio(ours, gmp), cell(cxx), cell(gmpxx),
                         fmt_ratio(cxx, gmpxx)])
        print_table("The cost of a call: " + title,
                    ["bits", "ours", "GMP", "ours/GMP", "Number", "mpz_class", "Number/mpz_class"],
                    rows)


def report_memory(table):
    rows = []
    for (op, case), impls in table.items():
        if op != "Memory":
            continue
        for impl, result in impls.items():
            name = impl if impl != "baseline_true" else "/bin/true (any process, for scale)"
            if result.error:
                rows.append([name, "ERROR: " + result.error, ""])
            else:
                rss = result.counters.get("peak_rss_kib", 0)
                rows.append([name, "%d KiB (%.1f MiB)" % (rss, rss / 1024),
                             fmt_time(result.real)])
    if rows:
        print_table("Peak resident memory of the programs (child's ru_maxrss from wait4)",
                    ["program", "peak RSS", "run time"], rows)

    ops = ["Prod", "Divide", "ModularPower"]
    sizes = sorted({case for (op, case) in table if op in ops}, key=case_sort_key)
    rows = []
    for op in ops:
        row = [op]
        for size in sizes:
            ours = table.get((op, size), {}).get("ours")
            count = ours.counters.get("allocs_per_op") if ours and not ours.error else None
            row.append("" if count is None else "%.0f" % count)
        rows.append(row)
    if sizes:
        print_table("Heap allocations per operation, ours (Heap::AllocationCount; n bits)",
                    ["operation"] + [s for s in sizes], rows)
    rows = []
    for (op, case), impls in table.items():
        ours = impls.get("ours")
        if op in ops or op.startswith("AES") or not ours or ours.error:
            continue
        if "allocs_per_op" in ours.counters:
            rows.append([op + " " + case, "%.0f" % ours.counters["allocs_per_op"]])
    if rows:
        print_table("Heap allocations per operation, ours, other operations",
                    ["operation", "allocations"], rows)


def report_usage(table):
    """Discard against the number of live numbers, and throughput on 1 to 8
    threads as speed-up over one thread."""
    cases = sorted((case for (op, case) in table if op == "Discard"), key=case_sort_key)
    rows = []
    base = None
    for case in cases:
        ours = table[("Discard", case)].get("ours")
        if ours is None or ours.error:
            rows.append([case.split("/")[-1], cell(ours), ""])
            continue
        ns = ours.counters.get("ns_per_discard")
        base = base if base is not None else ns
        rows.append([case.split("/")[-1], "%.3g ns" % ns, "%.2f" % (ns / base) if base else ""])
    if rows:
        print_table("Discard of the oldest live number (wall time per Discard)",
                    ["live numbers", "per Discard", "/ first row"], rows)

    work = {}
    for (op, case), impls in table.items():
        if op != "ThreadScaling":
            continue
        for impl, result in impls.items():
            work.setdefault(impl, {})[int(case.lstrip("t"))] = result
    titles = {"mix256": "256-bit Prod + Divide, ours", "mix256_gmp": "the same with GMP",
              "powm1024": "1024-bit ModularPower, ours"}
    rows = []
    for impl, by_threads in work.items():
        one = by_threads.get(1)
        row = [titles.get(impl, impl)]
        for threads in sorted(by_threads):
            result = by_threads[threads]
            if result.error or not result.items_per_second or not one or \
                    not one.items_per_second:
                row.append(cell(result))
            else:
                row.append("%.2f× (%.3g/s, %s CPU each)"
                           % (result.items_per_second / one.items_per_second,
                              result.items_per_second, fmt_time(result.cpu)))
        rows.append(row)
    if rows:
        counts = sorted({t for by_threads in work.values() for t in by_threads})
        print_table("Independent work on several threads: throughput over one thread's "
                    "(wall time; one set of numbers per thread), and CPU time per operation "
                    "(flat when the threads do not wait for each other; on a machine shared "
                    "with other work the throughput also depends on the cores left free)",
                    ["work"] + ["%d thread%s" % (t, "s" if t > 1 else "") for t in counts], rows)


def cpu_info():
    """(model name, whether the processor has AES instructions, its flags) from
    /proc/cpuinfo."""
    model, flags = platform.processor() or "unknown", set()
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                name, _, value = line.partition(":")
                if name.strip() == "model name":
                    model = value.strip()
                elif name.strip() == "flags":
                    flags = set(value.split())
                    break
    except OSError:
        pass
    return model, "aes" in flags, flags


def describe_machine(context):
    """Adds what the benchmark's own context lacks, so a saved run keeps it."""
    model, aes, _ = cpu_info()
    context["processor"] = model
    context["logical_cores"] = os.cpu_count()
    context["aes_instructions"] = "yes (used by OpenSSL)" if aes else "no"
    context["system"] = platform.platform()


def report_machine(context):
    print("### Machine")
    print()
    if "processor" in context:
        print("- processor: %s, %s logical cores; AES instructions: %s"
              % (context["processor"], context["logical_cores"], context["aes_instructions"]))
        print("- system: %s" % context["system"])
    print("- benchmark context: %s CPUs at %s MHz, host %s, %s"
          % (context.get("num_cpus"), context.get("mhz_per_cpu"), context.get("host_name"),
             context.get("date")))
    print("- compiler: %s; flags: %s (%s build, no -march: generic x86-64)"
          % (context.get("wordcrypt_compiler"), context.get("wordcrypt_flags"),
             context.get("wordcrypt_build_type")))
    print("- peers: %s; GMP %s" % (context.get("openssl_version"), context.get("gmp_version")))
    print("- our AES path: %s; in the portable pass: %s; in the wide bit-sliced pass: %s; "
          "in the SSSE3 pass: %s (OpenSSL with OPENSSL_ia32cap=%s in all three)"
          % (context.get("wordcrypt_aes_impl"), context.get("portable_aes_impl", "not run"),
             context.get("sliced_aes_impl", "not run"), context.get("ssse3_aes_impl", "not run"),
             PORTABLE_ENV["OPENSSL_ia32cap"]))
    print("- big-number kernels: %s" % context.get("wordcrypt_bignum_kernels"))
    print("- 2048-bit RSA decryption's half-size powers: %s"
          % context.get("wordcrypt_rsa_crt_path", "modular-power"))
    print("- times are CPU time per operation; smoke run: %s" % context.get("wordcrypt_smoke"))
    print()


MACHINE_KEYS = ["processor", "logical_cores", "aes_instructions", "system", "num_cpus",
                "mhz_per_cpu", "host_name", "date", "wordcrypt_compiler", "wordcrypt_flags",
                "wordcrypt_build_type", "openssl_version", "gmp_version", "wordcrypt_smoke"]


# Context keys in which the benchmark names the CPU path that a module runs,
# and the module's name in the JSON report; any other key that ends in "_path"
# is taken under its own name.
CPU_PATH_KEYS = {"wordcrypt_aes_impl": "aes", "wordcrypt_bignum_kernels": "bignum",
                 "sliced_aes_impl": "aes_sliced", "ssse3_aes_impl": "aes_ssse3",
                 "wordcrypt_hash_impl": "hash"}


def cpu_paths(context):
    paths = {}
    for key, value in context.items():
        if key in CPU_PATH_KEYS:
            paths[CPU_PATH_KEYS[key]] = value
        elif key.endswith("_path"):
            paths[key] = value
    return paths


def result_json(result):
    entry = {"cpu_seconds": result.cpu, "real_seconds": result.real,
             "iterations": result.iterations, "error": result.error}
    if result.bytes_per_second is not None:
        entry["bytes_per_second"] = result.bytes_per_second
    entry.update(result.counters)
    return entry


# The implementation that an operation's ratios are taken of ("ours" unless
# named here); every other implementation of the operation is its peer.
SUBJECT = {"Layer": "cxx", "CallQuotient": "cxx"}


def ratios_json(data, table):
    """Every operation and case that has its subject's result: the subject's
    figures and, per peer, its figures and the ratio subject/peer of CPU times
    (null when either failed)."""
    context = data.get("context", {})
    operations = []
    for (op, case), impls in table.items():
        subject = SUBJECT.get(op, "ours")
        ours = impls.get(subject)
        if ours is None:
            continue
        peers = {}
        for impl, result in impls.items():
            if impl != subject:
                peers[impl] = dict(result_json(result), ratio=ratio(ours, result))
        operations.append({"operation": op, "case": case, "implementation": subject,
                           "figures": result_json(ours), "peers": peers})
    return {
        "machine": {k: context[k] for k in MACHINE_KEYS if k in context},
        "cpu_paths": cpu_paths(context),
        "operations": operations,
    }


def main():
    args = parse_args()
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if args.from_json:
        with open(args.from_json) as f:
            data = json.load(f)
    else:
        if args.build:
            build(root)
        # The default is relative to the repository; a path given is taken as given.
        binary = os.path.join(root, args.binary) if args.binary == DEFAULT_BINARY else args.binary
        if not os.access(binary, os.X_OK):
            sys.exit("no benchmark binary at %s (build it with --build)" % binary)
        data = run(binary, args)

    table = collect(data)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(ratios_json(data, table), f, indent=2)
            f.write("\n")
    report_machine(data.get("context", {}))
    for op, note in AES_OPS:
        report_aes(table, op, note)
    report_operations(table)
    report_threads(data)
    report_programs(table)
    report_layer(table)
    report_calls(table)
    report_memory(table)
    report_usage(table)

    errors = [(op, impl, case, r.error) for (op, case), impls in table.items()
              for impl, r in impls.items() if r.error]
    for op, impl, case, error in errors:
        print("error: %s/%s/%s: %s" % (op, impl, case, error), file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
