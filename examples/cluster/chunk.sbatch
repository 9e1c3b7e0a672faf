#!/usr/bin/env bash
# One task of the Slurm job array: chunk SLURM_ARRAY_TASK_ID of INPUT, with as many threads
# as the task has CPUs. CLUSTER is the folder of the recipe's scripts (run-slurm sets it).
#SBATCH --job-name=vantrel-chunk
#SBATCH --cpus-per-task=1
#   sbatch --array=0-(CHUNKS-1) chunk.sbatch INPUT FRAMES CHUNKS PARTS [vantrel options]
set -euo pipefail
input=$1 frames=$2 chunks=$3 parts=$4
shift 4
exec "$CLUSTER/chunk" "$input" "$frames" "$chunks" "$SLURM_ARRAY_TASK_ID" "$parts" \
  --threads "${SLURM_CPUS_PER_TASK:-1}" "$@"
