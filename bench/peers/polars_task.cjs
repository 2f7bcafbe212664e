// One benchmark task done with nodejs-polars (all columns read as text), for comparison.
// Usage: node polars_task.cjs TASK OUT INPUT...   TASK: stack | join | dedup
const pl = require("nodejs-polars");

const [task, out, ...inputs] = process.argv.slice(2);
const read = (path) => pl.readCSV(path, { inferSchemaLength: 0 });

let merged;
if (task === "join") {
  const left = read(inputs[0]);
  const right = read(inputs[1]).unique({ subset: ["id"], keep: "first", maintainOrder: true });
  merged = left.join(right, { on: "id", how: "left" }).unique({ keep: "first", maintainOrder: true });
} else {
  merged = pl.concat(inputs.map(read), { how: "diagonal" });
  if (task === "dedup") merged = merged.unique({ keep: "first", maintainOrder: true });
}
merged.writeCSV(out);
