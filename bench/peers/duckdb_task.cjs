// One benchmark task done with DuckDB (all columns read as text), for comparison.
// Usage: node duckdb_task.cjs TASK OUT INPUT...   TASK: stack | join | dedup
const { DuckDBInstance } = require("@duckdb/node-api");

const [task, out, ...inputs] = process.argv.slice(2);
const quote = (text) => "'" + text.replaceAll("'", "''") + "'";
const scan = (paths) => `read_csv([${paths.map(quote).join(",")}], union_by_name = true, all_varchar = true)`;

let query;
if (task === "join") {
  // The first right row per key, then the left join and the distinct rows.
  query = `WITH r0 AS (SELECT *, row_number() OVER () AS rn FROM ${scan([inputs[1]])}),
           r AS (SELECT * EXCLUDE (rn) FROM r0 QUALIFY row_number() OVER (PARTITION BY id ORDER BY rn) = 1)
           SELECT DISTINCT l.*, r.* EXCLUDE (id) FROM ${scan([inputs[0]])} l LEFT JOIN r ON l.id = r.id`;
} else if (task === "dedup") {
  query = `SELECT DISTINCT * FROM ${scan(inputs)}`;
} else {
  query = `SELECT * FROM ${scan(inputs)}`;
}
(async () => {
  const instance = await DuckDBInstance.create();
  const connection = await instance.connect();
  await connection.run(`COPY (${query}) TO ${quote(out)} (HEADER, DELIMITER ',')`);
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
