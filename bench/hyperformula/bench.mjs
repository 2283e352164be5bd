// Evaluates the formula case of bench_sheet_recompute with HyperFormula (identifiers as cell
// references: inputs in the first columns, each formula after them, one row per case row) and
// compares its throughput and results with the figures the engine wrote.
// Usage: node bench.mjs CASE.json OURS.json
import { readFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
import { HyperFormula } from 'hyperformula';

const [casePath, oursPath] = process.argv.slice(2);
if (!casePath || !oursPath) {
  console.error('usage: node bench.mjs CASE.json OURS.json');
  process.exit(2);
}
const testCase = JSON.parse(readFileSync(casePath, 'utf8'));
const ours = JSON.parse(readFileSync(oursPath, 'utf8'));
const rows = testCase.rows;
const inputs = testCase.inputs;
const formulaCount = testCase.formulas.length;
const total = rows * formulaCount;
const options = { licenseKey: 'gpl-v3' };

const sheetOf = (values) => values.map((row, r) => [...row, ...testCase.cellFormulas[r]]);
const formulaRange = {
  start: { sheet: 0, col: inputs, row: 0 },
  end: { sheet: 0, col: inputs + formulaCount - 1, row: rows - 1 },
};

// Build with the first evaluation.
let build = Infinity;
let hf = null;
for (let rep = 0; rep < 5; rep++) {
  if (hf) hf.destroy();
  const start = performance.now();
  hf = HyperFormula.buildFromArray(sheetOf(testCase.first), options);
  hf.getRangeValues(formulaRange);
  build = Math.min(build, (performance.now() - start) / 1000);
}

// Re-evaluation after every input changed.
let again = Infinity;
for (let rep = 0; rep < 20; rep++) {
  const values = rep % 2 ? testCase.first : testCase.second;
  const start = performance.now();
  hf.setCellContents({ sheet: 0, col: 0, row: 0 }, values);
  hf.getRangeValues(formulaRange);
  again = Math.min(again, (performance.now() - start) / 1000);
}

hf.setCellContents({ sheet: 0, col: 0, row: 0 }, testCase.second);
const theirs = hf.getRangeValues(formulaRange);
let largestAbsolute = 0;
let largestRelative = 0;
let errors = 0;
for (let r = 0; r < rows; r++) {
  for (let f = 0; f < formulaCount; f++) {
    const a = ours.secondResults[r][f];
    const b = theirs[r][f];
    if (typeof b !== 'number') {
      errors++;
      continue;
    }
    const diff = Math.abs(a - b);
    largestAbsolute = Math.max(largestAbsolute, diff);
    if (a !== 0) largestRelative = Math.max(largestRelative, diff / Math.abs(a));
  }
}
hf.destroy();

const rate = (n) => `${(n / 1e6).toFixed(3)} M formulas/s`;
console.log(`case: ${rows} rows x ${formulaCount} chained formulas = ${total} formulas`);
console.log(`sheet formula engine  build + first evaluation: ${rate(ours.buildPerSecond)}   re-evaluation: ${rate(ours.reevaluatePerSecond)}`);
console.log(`HyperFormula ${HyperFormula.version}    build + first evaluation: ${rate(total / build)}   re-evaluation: ${rate(total / again)}`);
console.log(`ratio (engine / HyperFormula)  build: ${(ours.buildPerSecond / (total / build)).toFixed(1)}x   re-evaluation: ${(ours.reevaluatePerSecond / (total / again)).toFixed(1)}x`);
console.log(`largest difference of results: ${largestAbsolute.toExponential(3)} absolute, ${largestRelative.toExponential(3)} relative; cells in error: ${errors}`);
